#pragma once

// The game's advertising: the top banner (`ad`), the interstitial shown on leaving a race for the
// menu (`ad1`) and the marker preference (`adj`). The identifiers come from the phone's ad kit
// settings, which the deployment sets.

#include <memory>

#include "platform/ads/banner_view.h"
#include "platform/ads/interstitial_ad.h"
#include "platform/engine/fields.h"

namespace moto::frontend {

/// Creates the top banner when it starts. The banner outlives the scene; the menu's start
/// button, the back-to-menu button and the online start remove it before they change scenes.
class ad : public Component {
 public:
  MOTO_COMPONENT(ad)
  void Start() override;
  void OnDestroy() override;

  void RequestBanner();
  /// The banner's closed event: the user came back from its advertisement.
  void HandleOnAdClosed(ads::BannerView& sender, const ads::AdEventArgs& args);

  /// The banner made at start; empty on a phone without an ad kit.
  std::shared_ptr<ads::BannerView> bannerView;

 private:
  int closedToken_ = 0;
};

/// Asks for an interstitial when it starts, shown by `GameOver` if it has loaded by then.
class ad1 : public Component {
 public:
  MOTO_COMPONENT(ad1)
  void Fields(FieldVisitor& v) override;
  void Start() override;

  void RequestInterstitial();
  /// Shows the interstitial if it has finished loading; otherwise nothing.
  void GameOver();

  /// The interstitial asked for at start; empty on a phone without an ad kit.
  std::shared_ptr<ads::InterstitialAd> interstitial;
};

/// Writes the marker preference "ad" = 1 when it starts.
class adj : public Component {
 public:
  MOTO_COMPONENT(adj)
  void Start() override;
};

}  // namespace moto::frontend
