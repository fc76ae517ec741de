#include "frontend/advertising.h"

#include "platform/ads/ad_kit.h"
#include "platform/engine/world.h"

namespace moto::frontend {

void ad::Start() {
  auto* kit = ads::AdKit::Find(world());
  if (!kit) return;  // a phone without ads shows no banner
  kit->Initialize(kit->settings().applicationId);
  RequestBanner();
}

void ad::RequestBanner() {
  auto* kit = ads::AdKit::Find(world());
  if (!kit) return;
  bannerView = kit->CreateBannerView(kit->settings().bannerUnitId, ads::AdSize::Banner, ads::AdPosition::Top);
  closedToken_ = bannerView->OnAdClosed(
      [this](ads::BannerView& sender, const ads::AdEventArgs& args) { HandleOnAdClosed(sender, args); });
  bannerView->LoadAd(ads::AdRequest::Default());
}

void ad::HandleOnAdClosed(ads::BannerView&, const ads::AdEventArgs&) {
  log().Info("HandleAdClosed event received");
  if (bannerView) bannerView->Destroy();
}

void ad::OnDestroy() {
  // The banner outlives this component when a scene change does not remove it; its closed
  // event must not reach a component that is gone.
  if (bannerView) bannerView->RemoveOnAdClosed(closedToken_);
}

void ad1::Fields(FieldVisitor& v) { v.Method("GameOver", [this] { GameOver(); }); }

void ad1::Start() {
  auto* kit = ads::AdKit::Find(world());
  if (!kit) return;
  kit->Initialize(kit->settings().applicationId);
  RequestInterstitial();
}

void ad1::RequestInterstitial() {
  auto* kit = ads::AdKit::Find(world());
  if (!kit) return;
  interstitial = kit->CreateInterstitial(kit->settings().interstitialUnitId);
  interstitial->LoadAd(ads::AdRequest::Default());
}

void ad1::GameOver() {
  if (interstitial && interstitial->IsLoaded()) interstitial->Show();
}

void adj::Start() { prefs().SetInt("ad", 1); }

}  // namespace moto::frontend
