#pragma once

#include <memory>
#include <string>

#include "platform/ads/ad_request.h"

namespace moto::ads {

class AdKit;

/// A full-screen advertisement: loaded in the background, shown once on request. Created by
/// AdKit::CreateInterstitial.
class InterstitialAd : public std::enable_shared_from_this<InterstitialAd> {
 public:
  InterstitialAd(AdKit& kit, std::string unitId);
  InterstitialAd(const InterstitialAd&) = delete;
  InterstitialAd& operator=(const InterstitialAd&) = delete;

  const std::string& unitId() const { return unitId_; }
  /// Starts loading; a new request replaces an unfinished one. Nothing happens once destroyed.
  void LoadAd(const AdRequest& request);
  LoadState loadState() const;
  /// Ready to show: loaded and not yet shown.
  bool IsLoaded() const;
  /// Shows the advertisement full-screen above the game if it is loaded; otherwise nothing.
  /// An advertisement shows once: afterwards it reads as not loaded.
  void Show();
  /// Times Show put this advertisement on the screen (0 or 1).
  int timesShown() const { return timesShown_; }
  void Destroy();
  bool destroyed() const { return destroyed_; }

 private:
  friend class AdKit;
  void Detach() { kit_ = nullptr; }

  AdKit* kit_;
  std::string unitId_;
  bool destroyed_ = false;
  bool requested_ = false;
  bool fails_ = false;
  bool consumed_ = false;
  double readyAt_ = 0;  // game time at which the load finishes
  int timesShown_ = 0;
};

}  // namespace moto::ads
