#pragma once

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/ads/ad_request.h"

namespace moto::ads {

class AdKit;

/// A banner on the screen, outside every scene: it stays until it is destroyed, whatever scene
/// is loaded meanwhile. Created by AdKit::CreateBannerView.
class BannerView {
 public:
  using ClosedHandler = std::function<void(BannerView& sender, const AdEventArgs& args)>;

  BannerView(AdKit& kit, std::string unitId, AdSize size, AdPosition position);
  BannerView(const BannerView&) = delete;
  BannerView& operator=(const BannerView&) = delete;

  const std::string& unitId() const { return unitId_; }
  AdSize size() const { return size_; }
  AdPosition position() const { return position_; }

  /// Starts loading an advertisement into the banner; it shows once the load finishes. Nothing
  /// happens on a destroyed banner.
  void LoadAd(const AdRequest& request);
  LoadState loadState() const;
  /// An advertisement is on the screen: loaded and not destroyed.
  bool showing() const { return loadState() == LoadState::Loaded; }
  /// Takes the banner off the screen and frees it; later calls do nothing.
  void Destroy();
  bool destroyed() const { return destroyed_; }

  /// Subscribes to the closed event (the user came back from the banner's advertisement).
  /// Returns a token for RemoveOnAdClosed.
  int OnAdClosed(ClosedHandler handler);
  void RemoveOnAdClosed(int token);

 private:
  friend class AdKit;
  /// Raises the closed event; handlers may destroy the banner or unsubscribe while it runs.
  void RaiseClosed();
  void Detach() { kit_ = nullptr; }

  AdKit* kit_;
  std::string unitId_;
  AdSize size_;
  AdPosition position_;
  bool destroyed_ = false;
  bool requested_ = false;
  bool fails_ = false;
  double readyAt_ = 0;  // game time at which the load finishes
  int nextToken_ = 1;
  std::vector<std::pair<int, ClosedHandler>> closedHandlers_;
};

}  // namespace moto::ads
