/*
 * Computes the rectangles of banners and the interstitial from one stored placement, paints them
 * with ImGui, and turns presses on them into calls on the world's ad kit. The box helpers serve
 * the drawing, the hit tests and the scripted clicks alike, so what is seen and what is pressed
 * stay in step as long as all go through them. The placement has to be set before the other calls
 * for boxes to match the picture. Nothing about the advertisements is kept here: their state is
 * read from the kit at each call.
 */
#include "platform/render/ad_overlay.h"

#include <imgui.h>

#include "platform/ads/ad_kit.h"
#include "platform/engine/world.h"

namespace moto::render {
namespace {

ImVec2 V(Vector2 p) { return {p.x, p.y}; }

}  // namespace

void AdOverlay::Layout(Vector2 topLeft, Vector2 size, float scale) {
  topLeft_ = topLeft;
  size_ = size;
  scale_ = scale;
}

// Centred across the picture and flush with its top or bottom edge. With a 1280 by 720 picture at
// (0, 0) and scale 1, a bottom banner spans x 400 to 880 and y 645 to 720.
AdOverlay::Box AdOverlay::Banner(bool top) const {
  const float w = kBannerWidth * scale_, h = kBannerHeight * scale_;
  const float x = topLeft_.x + (size_.x - w) / 2;
  const float y = top ? topLeft_.y : topLeft_.y + size_.y - h;
  return {{x, y}, {x + w, y + h}};
}

// Inset 4 units from the banner's top right corner. For the banner from (400, 645) to (880, 720)
// at scale 1 this gives (850, 649) to (876, 675).
AdOverlay::Box AdOverlay::BannerClose(const Box& b) const {
  const float s = 26 * scale_;
  return {{b.hi.x - s - 4 * scale_, b.lo.y + 4 * scale_}, {b.hi.x - 4 * scale_, b.lo.y + 4 * scale_ + s}};
}

// Built back from its lower right corner: at scale 1 in a 1280 by 720 picture at the origin, hi is
// (1256, 80) and lo is (1086, 24).
AdOverlay::Box AdOverlay::InterstitialClose() const {
  const Vector2 size{170 * scale_, 56 * scale_};
  const Vector2 hi{topLeft_.x + size_.x - 24 * scale_, topLeft_.y + 24 * scale_ + size.y};
  return {{hi.x - size.x, hi.y - size.y}, hi};
}

void AdOverlay::Draw(World& world, ImDrawList& draw) {
  ads::AdKit* kit = ads::AdKit::Find(world);
  if (!kit) return;
  ImFont* font = ImGui::GetFont();
  // Scales the font size only; callers pass a position that is already in window pixels.
  auto text = [&](Vector2 at, float size, ImU32 colour, const char* s) { draw.AddText(font, size * scale_, V(at), colour, s); };
  for (const auto& banner : kit->banners()) {
    if (!banner->showing()) continue;
    const Box b = Banner(banner->position() == ads::AdPosition::Top);
    draw.AddRectFilled(V(b.lo), V(b.hi), IM_COL32(255, 236, 150, 255));
    draw.AddRect(V(b.lo), V(b.hi), IM_COL32(120, 100, 30, 255), 0, 0, 2 * scale_);
    const Vector2 badge{b.lo.x + 8 * scale_, b.lo.y + 8 * scale_};
    draw.AddRectFilled(V(badge), V(badge + Vector2{44 * scale_, 24 * scale_}), IM_COL32(40, 40, 40, 255), 3 * scale_);
    text(badge + Vector2{9 * scale_, 3 * scale_}, 18, IM_COL32(255, 236, 150, 255), "Ad");
    text({b.lo.x + 64 * scale_, b.lo.y + 10 * scale_}, 20, IM_COL32(30, 30, 30, 255), "Stand-in ad");
    text({b.lo.x + 64 * scale_, b.lo.y + 40 * scale_}, 16, IM_COL32(70, 60, 30, 255), "test banner, no advertiser");
    const Box c = BannerClose(b);
    draw.AddRectFilled(V(c.lo), V(c.hi), IM_COL32(60, 60, 60, 255), 3 * scale_);
    const float m = 7 * scale_;
    draw.AddLine(V(c.lo + Vector2{m, m}), V(c.hi - Vector2{m, m}), IM_COL32(255, 255, 255, 255), 2 * scale_);
    draw.AddLine({c.lo.x + m, c.hi.y - m}, {c.hi.x - m, c.lo.y + m}, IM_COL32(255, 255, 255, 255), 2 * scale_);
  }
  // Painted after the banners so that it covers them, which matches PointerDown testing it first.
  if (const ads::InterstitialAd* shown = kit->shownInterstitial()) {
    draw.AddRectFilled(V(topLeft_), V(topLeft_ + size_), IM_COL32(24, 26, 34, 255));
    const Vector2 mid = topLeft_ + size_ * 0.5f;
    const Vector2 card{620 * scale_, 300 * scale_};
    draw.AddRectFilled(V(mid - card * 0.5f), V(mid + card * 0.5f), IM_COL32(255, 236, 150, 255), 8 * scale_);
    text(mid + Vector2{-290 * scale_, -130 * scale_}, 48, IM_COL32(30, 30, 30, 255), "Stand-in ad");
    text(mid + Vector2{-290 * scale_, -50 * scale_}, 22, IM_COL32(50, 50, 50, 255), "A full-screen test advertisement.");
    text(mid + Vector2{-290 * scale_, -15 * scale_}, 22, IM_COL32(50, 50, 50, 255), "No advertiser is behind it.");
    text(mid + Vector2{-290 * scale_, 60 * scale_}, 18, IM_COL32(90, 80, 40, 255), shown->unitId().c_str());
    const Box c = InterstitialClose();
    draw.AddRectFilled(V(c.lo), V(c.hi), IM_COL32(235, 235, 240, 255), 6 * scale_);
    text(c.lo + Vector2{30 * scale_, 14 * scale_}, 26, IM_COL32(20, 20, 20, 255), "X Close");
  }
}

bool AdOverlay::PointerDown(World& world, Vector2 pixel) {
  ads::AdKit* kit = ads::AdKit::Find(world);
  if (!kit) return false;
  if (kit->shownInterstitial()) {
    if (InterstitialClose().Contains(pixel)) kit->DismissInterstitial();
    return true;  // full-screen: nothing beneath takes the press
  }
  for (const auto& banner : kit->banners()) {
    if (!banner->showing()) continue;
    const Box b = Banner(banner->position() == ads::AdPosition::Top);
    // A miss goes on to the next banner, as one may show at the top and another at the bottom.
    if (!b.Contains(pixel)) continue;
    // The user closes the banner's advertisement: the kit raises its closed event.
    if (BannerClose(b).Contains(pixel)) kit->CloseBannerAd(*banner);
    // The whole strip takes the press, not just its close box. Returning here also ends the walk
    // over the banners straight after one may have been closed.
    return true;
  }
  return false;
}

// Leaves pixel untouched when it returns false. The centre comes from the same box PointerDown
// tests.
bool AdOverlay::PixelOf(World& world, std::string_view part, Vector2& pixel) {
  ads::AdKit* kit = ads::AdKit::Find(world);
  if (!kit) return false;
  if (part == "interstitial/close" && kit->shownInterstitial()) {
    const Box c = InterstitialClose();
    pixel = (c.lo + c.hi) * 0.5f;
    return true;
  }
  if (part == "banner/close")
    for (const auto& banner : kit->banners())
      if (banner->showing()) {
        const Box c = BannerClose(Banner(banner->position() == ads::AdPosition::Top));
        pixel = (c.lo + c.hi) * 0.5f;
        return true;
      }
  return false;
}

}  // namespace moto::render
