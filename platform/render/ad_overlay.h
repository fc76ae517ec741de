#pragma once

#include <string_view>

#include "platform/engine/math.h"

struct ImDrawList;

namespace moto {
class World;
}

namespace moto::render {

/// Draws what the phone's ad kit shows, above the game as a real kit's views are: each loaded
/// banner as a strip where its request placed it, with a close box, and the interstitial on the
/// screen full-screen with a close button. A press on them is theirs: closing a banner raises its
/// closed event (the one the game listens to), closing the interstitial takes it off the screen,
/// and a press anywhere else on the interstitial reaches nothing beneath.
class AdOverlay {
 public:
  /// Placement of the picture in the window: its top left corner and its size in pixels, and the
  /// pixels per canvas unit.
  void Layout(Vector2 topLeft, Vector2 size, float scale);
  void Draw(World& world, ImDrawList& draw);
  /// A press at a window pixel (y down); true when an advertisement took it.
  bool PointerDown(World& world, Vector2 pixel);
  /// The centre of "banner/close", "interstitial/close" (scripted clicks); false when not shown.
  bool PixelOf(World& world, std::string_view part, Vector2& pixel);

  /// The standard banner (320 by 50 density-independent pixels) in canvas units, at the density
  /// of a phone 720 pixels high in landscape.
  static constexpr float kBannerWidth = 480, kBannerHeight = 75;

 private:
  struct Box {
    Vector2 lo, hi;  // window pixels, y down
    bool Contains(Vector2 p) const { return p.x >= lo.x && p.x <= hi.x && p.y >= lo.y && p.y <= hi.y; }
  };
  Box Banner(bool top) const;
  Box BannerClose(const Box& banner) const;
  Box InterstitialClose() const;

  Vector2 topLeft_, size_{1280, 720};
  float scale_ = 1;
};

}  // namespace moto::render
