#include "platform/ads/ad_kit.h"

#include <algorithm>

#include "platform/engine/world.h"

namespace moto::ads {

AdKit::AdKit(World& world, AdSettings settings) : world_(world), settings_(std::move(settings)) {}

AdKit::~AdKit() {
  // Whoever still holds an advertisement may call it after the phone is gone; it then reads as
  // never loaded instead of reaching a freed kit.
  for (auto& b : banners_) b->Detach();
  for (auto& w : interstitials_)
    if (auto i = w.lock()) i->Detach();
}

AdKit* AdKit::Find(World& world) { return dynamic_cast<AdKit*>(world.ads()); }

AdKit& AdKit::Of(World& world) { return RequireSlot(Find(world), "an ad kit (AdKit::Install)"); }

AdKit& AdKit::Install(World& world, AdSettings settings) {
  auto kit = std::make_unique<AdKit>(world, std::move(settings));
  AdKit& ref = *kit;
  world.SetAds(std::move(kit));
  return ref;
}

void AdKit::Initialize(std::string_view applicationId) {
  if (initialized_) return;
  // An application without an identifier is unknown to the ad network: it gets no ads.
  if (applicationId.empty()) {
    world_.log().Warning("ad kit: initialised without an application identifier; no ads will load");
    return;
  }
  initialized_ = true;
  applicationId_ = applicationId;
}

std::shared_ptr<BannerView> AdKit::CreateBannerView(std::string unitId, AdSize size, AdPosition position) {
  auto banner = std::make_shared<BannerView>(*this, std::move(unitId), size, position);
  banners_.push_back(banner);
  return banner;
}

std::shared_ptr<InterstitialAd> AdKit::CreateInterstitial(std::string unitId) {
  auto ad = std::make_shared<InterstitialAd>(*this, std::move(unitId));
  std::erase_if(interstitials_, [](const std::weak_ptr<InterstitialAd>& w) { return w.expired(); });
  interstitials_.push_back(ad);
  return ad;
}

std::vector<std::shared_ptr<BannerView>> AdKit::banners() const { return banners_; }

bool AdKit::CloseBannerAd(BannerView& banner) {
  if (banner.kit_ != this || !banner.showing()) return false;
  // A handler usually destroys the banner, and the kit holds what may be its last reference.
  const auto keepAlive = std::find_if(banners_.begin(), banners_.end(),
                                      [&](const std::shared_ptr<BannerView>& b) { return b.get() == &banner; });
  const std::shared_ptr<BannerView> hold = keepAlive == banners_.end() ? nullptr : *keepAlive;
  banner.RaiseClosed();
  return true;
}

double AdKit::now() const { return world_.time().time(); }

bool AdKit::LoadFails(const std::string& unitId) const { return loadsFail_ || !initialized_ || unitId.empty(); }

void AdKit::Forget(const BannerView* banner) {
  std::erase_if(banners_, [banner](const std::shared_ptr<BannerView>& b) { return b.get() == banner; });
}

// --- BannerView ------------------------------------------------------------------------------

BannerView::BannerView(AdKit& kit, std::string unitId, AdSize size, AdPosition position)
    : kit_(&kit), unitId_(std::move(unitId)), size_(size), position_(position) {}

void BannerView::LoadAd(const AdRequest&) {
  if (destroyed_ || !kit_) return;
  requested_ = true;
  fails_ = kit_->LoadFails(unitId_);
  readyAt_ = kit_->now() + kit_->settings().loadDelaySeconds;
}

LoadState BannerView::loadState() const {
  if (!requested_ || destroyed_ || !kit_) return LoadState::NotRequested;
  if (kit_->now() < readyAt_) return LoadState::Loading;
  return fails_ ? LoadState::Failed : LoadState::Loaded;
}

void BannerView::Destroy() {
  if (destroyed_) return;
  destroyed_ = true;
  closedHandlers_.clear();
  // The kit's reference may be the last one: nothing of this object is touched after Forget.
  if (AdKit* kit = kit_) {
    kit_ = nullptr;
    kit->Forget(this);
  }
}

int BannerView::OnAdClosed(ClosedHandler handler) {
  const int token = nextToken_++;
  if (!destroyed_) closedHandlers_.emplace_back(token, std::move(handler));
  return token;
}

void BannerView::RemoveOnAdClosed(int token) {
  std::erase_if(closedHandlers_, [token](const auto& h) { return h.first == token; });
}

void BannerView::RaiseClosed() {
  const auto handlers = closedHandlers_;
  for (const auto& [token, handler] : handlers) {
    // One handler may remove a later one; a removed handler is not called.
    const bool stillSubscribed = std::any_of(closedHandlers_.begin(), closedHandlers_.end(),
                                             [t = token](const auto& h) { return h.first == t; });
    if (stillSubscribed) handler(*this, AdEventArgs{});
  }
}

// --- InterstitialAd --------------------------------------------------------------------------

InterstitialAd::InterstitialAd(AdKit& kit, std::string unitId) : kit_(&kit), unitId_(std::move(unitId)) {}

void InterstitialAd::LoadAd(const AdRequest&) {
  if (destroyed_ || !kit_) return;
  requested_ = true;
  consumed_ = false;
  fails_ = kit_->LoadFails(unitId_);
  readyAt_ = kit_->now() + kit_->settings().loadDelaySeconds;
}

LoadState InterstitialAd::loadState() const {
  if (!requested_ || destroyed_ || !kit_) return LoadState::NotRequested;
  if (kit_->now() < readyAt_) return LoadState::Loading;
  return fails_ ? LoadState::Failed : LoadState::Loaded;
}

bool InterstitialAd::IsLoaded() const { return !consumed_ && loadState() == LoadState::Loaded; }

void InterstitialAd::Show() {
  if (!IsLoaded()) return;
  consumed_ = true;
  ++timesShown_;
  // The kit keeps it on the screen even after the scene that asked for it is gone.
  kit_->SetShown(shared_from_this());
}

void InterstitialAd::Destroy() {
  destroyed_ = true;
  if (kit_ && kit_->shownInterstitial() == this) kit_->DismissInterstitial();
}

}  // namespace moto::ads
