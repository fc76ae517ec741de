#pragma once

// The advertising kit stand-in of one phone. It keeps what a real kit would show (banners at the
// top, an interstitial above the game) as state for the viewer and the tests, and finishes loads
// after a fixed delay of the World's game time, so runs with the same frames behave the same.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ads/ad_settings.h"
#include "platform/ads/banner_view.h"
#include "platform/ads/interstitial_ad.h"
#include "platform/engine/world_module.h"

namespace moto {
class World;
}

namespace moto::ads {

class AdKit : public WorldModule {
 public:
  AdKit(World& world, AdSettings settings);
  ~AdKit() override;
  AdKit(const AdKit&) = delete;
  AdKit& operator=(const AdKit&) = delete;

  /// The kit in the World's ads slot; null when the phone was assembled without one.
  static AdKit* Find(World& world);
  /// The kit in the World's ads slot; throws std::logic_error when there is none (world_module.h).
  static AdKit& Of(World& world);
  /// Puts a new kit into the World's ads slot and returns it.
  static AdKit& Install(World& world, AdSettings settings);

  /// The deployment's identifiers and the stand-in's load delay.
  const AdSettings& settings() const { return settings_; }

  // --- What the game calls -----------------------------------------------------------------------
  /// Readies the kit for the application; loads asked for before this fail. Calling it again
  /// (every scene's components do) keeps the kit as it is.
  void Initialize(std::string_view applicationId);
  bool initialized() const { return initialized_; }
  const std::string& applicationId() const { return applicationId_; }
  std::shared_ptr<BannerView> CreateBannerView(std::string unitId, AdSize size, AdPosition position);
  std::shared_ptr<InterstitialAd> CreateInterstitial(std::string unitId);

  // --- What the screen shows (viewer, tests) ----------------------------------------------------
  /// Banners created and not destroyed, oldest first (loaded or not).
  std::vector<std::shared_ptr<BannerView>> banners() const;
  /// The interstitial on the screen, or null.
  InterstitialAd* shownInterstitial() const { return shown_.get(); }

  // --- The user and the ad network, for tests and the viewer -------------------------------------
  /// The user closes the banner's advertisement: raises its closed event. False (and no event)
  /// when the banner shows nothing, since there was nothing to open and close.
  bool CloseBannerAd(BannerView& banner);
  /// The user dismisses the interstitial on the screen.
  void DismissInterstitial() { shown_.reset(); }
  /// Makes every load asked for from now on fail (true) or succeed again (false).
  void SetLoadsFail(bool fail) { loadsFail_ = fail; }
  void SetLoadDelay(float seconds) { settings_.loadDelaySeconds = seconds; }

 private:
  friend class BannerView;
  friend class InterstitialAd;
  double now() const;
  /// Whether a load asked for now (for `unitId`) is to fail.
  bool LoadFails(const std::string& unitId) const;
  void Forget(const BannerView* banner);
  void SetShown(std::shared_ptr<InterstitialAd> ad) { shown_ = std::move(ad); }

  World& world_;
  AdSettings settings_;
  bool initialized_ = false;
  std::string applicationId_;
  bool loadsFail_ = false;
  // Banners live outside the scenes, so the kit owns them until they are destroyed.
  std::vector<std::shared_ptr<BannerView>> banners_;
  // Interstitials belong to whoever asked for them; the kit only keeps the one on the screen.
  std::vector<std::weak_ptr<InterstitialAd>> interstitials_;
  std::shared_ptr<InterstitialAd> shown_;
};

}  // namespace moto::ads
