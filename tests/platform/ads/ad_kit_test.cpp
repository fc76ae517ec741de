#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "platform/ads/ad_kit.h"
#include "platform/engine/content_error.h"
#include "platform/engine/registry.h"
#include "platform/engine/world.h"
#include "support/test_content.h"

namespace moto::ads {
namespace {

// The delay is a parameter because most tests need to see the loading state, while the lifetime
// test passes 0 to have loads finish without a frame.
AdSettings TestSettings(float delay = 1.0f) {
  AdSettings s;
  s.applicationId = "test-app";
  s.bannerUnitId = "test-banner";
  s.interstitialUnitId = "test-interstitial";
  s.loadDelaySeconds = delay;
  return s;
}

/// One phone with a kit in its ads slot; frames of a quarter second.
class AdKitTest : public ::testing::Test {
 protected:
  // The world is declared before the kit, so it exists by the time Install runs; the fixture keeps
  // just a reference to the installed kit.
  AdKitTest() : world(registry, WorldSettings{}), kit(AdKit::Install(world, TestSettings())) {}
  void Seconds(float s) {
    // The small tolerance keeps rounding in the running sum from adding a frame. Seconds(1) starts
    // frames at 0, 0.25, 0.5 and 0.75, which makes four.
    for (float t = 0; t < s - 1e-4f; t += kFrame) world.Frame(kFrame);
  }
  // Gives a banner that is already showing. It initialises the kit itself, so tests that use it do
  // not, and its one second of frames matches the delay in TestSettings.
  std::shared_ptr<BannerView> LoadedBanner() {
    kit.Initialize("test-app");
    auto banner = kit.CreateBannerView("test-banner", AdSize::Banner, AdPosition::Top);
    banner->LoadAd(AdRequest::Default());
    Seconds(1);
    return banner;
  }
  static constexpr float kFrame = 0.25f;
  ComponentRegistry registry;
  World world;
  AdKit& kit;
};

TEST_F(AdKitTest, TheKitIsFoundInTheWorldsSlot) {
  EXPECT_EQ(AdKit::Find(world), &kit);
  EXPECT_EQ(&AdKit::Of(world), &kit);
  // A second world on the same registry has no kit, which shows that the slot belongs to the world
  // and is not global. Find answers null there, while Of throws.
  World bare(registry, WorldSettings{});
  EXPECT_EQ(AdKit::Find(bare), nullptr);
  EXPECT_THROW(AdKit::Of(bare), std::logic_error);
}

TEST_F(AdKitTest, LoadsFinishAfterTheDelayOfGameTime) {
  kit.Initialize("test-app");
  auto banner = kit.CreateBannerView("test-banner", AdSize::Banner, AdPosition::Top);
  auto interstitial = kit.CreateInterstitial("test-interstitial");
  EXPECT_EQ(banner->loadState(), LoadState::NotRequested);
  banner->LoadAd(AdRequest::Default());
  interstitial->LoadAd(AdRequest::Default());
  // Three frames of 0.25 s stop one frame short of the 1 s delay; the single frame below completes
  // it.
  Seconds(0.75f);
  EXPECT_EQ(banner->loadState(), LoadState::Loading);
  EXPECT_FALSE(banner->showing());
  EXPECT_FALSE(interstitial->IsLoaded());
  Seconds(0.25f);
  EXPECT_TRUE(banner->showing());
  EXPECT_EQ(banner->position(), AdPosition::Top);
  EXPECT_TRUE(interstitial->IsLoaded());
}

TEST_F(AdKitTest, ZeroDelayLoadsAtOnce) {
  // With no delay the load completes inside LoadAd itself, so no frame runs before the check. The
  // delay can be changed after the kit is installed.
  kit.SetLoadDelay(0);
  kit.Initialize("test-app");
  auto interstitial = kit.CreateInterstitial("test-interstitial");
  interstitial->LoadAd(AdRequest::Default());
  EXPECT_TRUE(interstitial->IsLoaded());
}

struct FailCase {
  const char* what;
  const char* applicationId;  // passed to Initialize; null: never initialised
  const char* unitId;
  bool loadsFail;
};

void PrintTo(const FailCase& c, std::ostream* os) { *os << c.what; }

// Each case breaks one condition for a load, and both kinds of advertisement must then fail in the
// same way.
class FailedLoads : public AdKitTest, public ::testing::WithParamInterface<FailCase> {};

TEST_P(FailedLoads, ShowNothing) {
  const FailCase& c = GetParam();
  // A null identifier skips the call altogether, which is a different case from calling Initialize
  // with an empty one.
  if (c.applicationId) kit.Initialize(c.applicationId);
  kit.SetLoadsFail(c.loadsFail);
  auto banner = kit.CreateBannerView(c.unitId, AdSize::Banner, AdPosition::Top);
  auto interstitial = kit.CreateInterstitial(c.unitId);
  banner->LoadAd(AdRequest::Default());
  interstitial->LoadAd(AdRequest::Default());
  // Two seconds is twice the delay, so a load that was merely slow would have finished by now.
  Seconds(2);
  EXPECT_EQ(banner->loadState(), LoadState::Failed) << c.what;
  EXPECT_FALSE(banner->showing()) << c.what;
  EXPECT_FALSE(interstitial->IsLoaded()) << c.what;
  // Show on a failed interstitial must be harmless: nothing reaches the screen.
  interstitial->Show();
  EXPECT_EQ(kit.shownInterstitial(), nullptr) << c.what;
}

INSTANTIATE_TEST_SUITE_P(Cases, FailedLoads,
                         ::testing::Values(FailCase{"the test makes loads fail", "test-app", "unit", true},
                                           FailCase{"the kit was never initialised", nullptr, "unit", false},
                                           FailCase{"initialised without an application", "", "unit", false},
                                           FailCase{"an ad unit without an identifier", "test-app", "", false}));

TEST_F(AdKitTest, LoadsAskedForAfterFailuresEndSucceedAgain) {
  kit.Initialize("test-app");
  kit.SetLoadsFail(true);
  auto failed = kit.CreateInterstitial("test-interstitial");
  failed->LoadAd(AdRequest::Default());
  // The switch is turned off before any time passes, yet the first load still fails. The outcome
  // is settled when LoadAd is called, not when the delay ends.
  kit.SetLoadsFail(false);
  auto good = kit.CreateInterstitial("test-interstitial");
  good->LoadAd(AdRequest::Default());
  Seconds(1);
  EXPECT_FALSE(failed->IsLoaded());
  EXPECT_TRUE(good->IsLoaded());
  failed->LoadAd(AdRequest::Default());  // a new request for the failed one
  Seconds(1);
  EXPECT_TRUE(failed->IsLoaded());
}

TEST_F(AdKitTest, AnInterstitialShowsOnceAndStaysOnScreenAfterItsOwnerLetsGo) {
  kit.Initialize("test-app");
  auto interstitial = kit.CreateInterstitial("test-interstitial");
  interstitial->LoadAd(AdRequest::Default());
  Seconds(1);
  // The weak pointer observes the lifetime without extending it, so it can tell when the last
  // owner has let go.
  std::weak_ptr<InterstitialAd> watch = interstitial;
  interstitial->Show();
  EXPECT_EQ(kit.shownInterstitial(), interstitial.get());
  EXPECT_EQ(interstitial->timesShown(), 1);
  // Showing uses up the load, so the second Show below finds nothing to present and the count
  // stays at 1.
  EXPECT_FALSE(interstitial->IsLoaded());
  interstitial->Show();
  EXPECT_EQ(interstitial->timesShown(), 1);

  interstitial.reset();  // the scene that asked for it is gone
  // The kit shares ownership while the advertisement is on screen. Dismissing it drops that last
  // reference, and the weak pointer then expires.
  EXPECT_FALSE(watch.expired());
  EXPECT_NE(kit.shownInterstitial(), nullptr);
  kit.DismissInterstitial();
  EXPECT_EQ(kit.shownInterstitial(), nullptr);
  EXPECT_TRUE(watch.expired());
}

TEST_F(AdKitTest, ShowingBeforeTheLoadFinishesShowsNothing) {
  kit.Initialize("test-app");
  auto interstitial = kit.CreateInterstitial("test-interstitial");
  interstitial->LoadAd(AdRequest::Default());
  Seconds(0.5f);
  interstitial->Show();
  EXPECT_EQ(kit.shownInterstitial(), nullptr);
  EXPECT_EQ(interstitial->timesShown(), 0);
  // Completes the original 1 s delay: two frames ran before the early Show and two run here.
  Seconds(0.5f);
  EXPECT_TRUE(interstitial->IsLoaded());  // the early call did not spend it
}

TEST_F(AdKitTest, UnshownInterstitialsAreFreedWithTheirOwner) {
  kit.Initialize("test-app");
  auto interstitial = kit.CreateInterstitial("test-interstitial");
  std::weak_ptr<InterstitialAd> watch = interstitial;
  interstitial->LoadAd(AdRequest::Default());
  // The load is still pending at this point. The kit must not keep the interstitial alive for it,
  // or the weak pointer would not expire.
  interstitial.reset();
  EXPECT_TRUE(watch.expired());
}

TEST_F(AdKitTest, BannersLiveOutsideTheScenesUntilDestroyed) {
  auto banner = LoadedBanner();
  std::weak_ptr<BannerView> watch = banner;
  // Letting go of the test's pointer leaves the banner with the kit, where it goes on showing.
  // Destroy is what takes it off the kit's list and frees it.
  banner.reset();
  ASSERT_EQ(kit.banners().size(), 1u);
  EXPECT_TRUE(kit.banners().front()->showing());
  kit.banners().front()->Destroy();
  EXPECT_TRUE(kit.banners().empty());
  EXPECT_TRUE(watch.expired());
}

TEST_F(AdKitTest, ADestroyedBannerShowsNothingAndIgnoresLoads) {
  auto banner = LoadedBanner();
  banner->Destroy();
  // Destroying twice is allowed, and the second call changes nothing.
  banner->Destroy();
  EXPECT_TRUE(banner->destroyed());
  EXPECT_FALSE(banner->showing());
  banner->LoadAd(AdRequest::Default());
  Seconds(1);
  EXPECT_FALSE(banner->showing());
  // CloseBannerAd reports whether there was an advertisement to close, so a destroyed banner gives
  // false.
  EXPECT_FALSE(kit.CloseBannerAd(*banner));
}

TEST_F(AdKitTest, ClosingABannersAdRaisesItsClosedEvent) {
  auto banner = LoadedBanner();
  std::vector<BannerView*> senders;
  banner->OnAdClosed([&](BannerView& sender, const AdEventArgs&) { senders.push_back(&sender); });
  EXPECT_TRUE(kit.CloseBannerAd(*banner));
  // The handler receives the banner that was closed, and it is called exactly once.
  EXPECT_EQ(senders, (std::vector<BannerView*>{banner.get()}));
}

TEST_F(AdKitTest, ABannerThatShowsNothingCannotBeClosed) {
  kit.Initialize("test-app");
  auto banner = kit.CreateBannerView("test-banner", AdSize::Banner, AdPosition::Top);
  int calls = 0;
  banner->OnAdClosed([&](BannerView&, const AdEventArgs&) { ++calls; });
  banner->LoadAd(AdRequest::Default());
  EXPECT_FALSE(kit.CloseBannerAd(*banner));  // still loading
  EXPECT_EQ(calls, 0);
}

TEST_F(AdKitTest, AClosedHandlerMayDestroyTheBannerItsKitHeldLast) {
  std::weak_ptr<BannerView> watch;
  {
    // The inner scope drops the test's own pointer, so from here on the kit is the banner's
    // lasting owner.
    auto banner = LoadedBanner();
    watch = banner;
    banner->OnAdClosed([](BannerView& sender, const AdEventArgs&) { sender.Destroy(); });
  }
  int later = 0;
  watch.lock()->OnAdClosed([&](BannerView&, const AdEventArgs&) { ++later; });
  // The temporary pointer from lock() lasts until the end of this statement, so the banner
  // outlives the call even though its handler destroys it. It has to be gone by the expiry check
  // below.
  EXPECT_TRUE(kit.CloseBannerAd(*watch.lock()));
  // The destroying handler also dropped the later subscription: a destroyed banner has no events.
  EXPECT_EQ(later, 0);
  EXPECT_TRUE(kit.banners().empty());
  EXPECT_TRUE(watch.expired());
}

TEST_F(AdKitTest, AnUnsubscribedHandlerIsNotCalled) {
  auto banner = LoadedBanner();
  int first = 0, second = 0;
  // Captured by reference because the second handler does not exist yet when the first is added.
  // The first handler reads the token when it runs, by which time it has been assigned.
  int secondToken = 0;
  banner->OnAdClosed([&](BannerView& b, const AdEventArgs&) {
    ++first;
    // Removal takes effect during the same event: the second handler is skipped although the event
    // was already being raised.
    b.RemoveOnAdClosed(secondToken);
  });
  secondToken = banner->OnAdClosed([&](BannerView&, const AdEventArgs&) { ++second; });
  kit.CloseBannerAd(*banner);
  EXPECT_EQ(first, 1);
  EXPECT_EQ(second, 0);
}

// The world and its kit end with the inner scope while the test still holds both advertisements.
// Their state must then read as not loaded, and calls on them must not reach for the kit that is
// gone.
TEST(AdKitLifetime, AdvertisementsHeldPastTheirPhoneReadAsNeverLoaded) {
  ComponentRegistry registry;
  std::shared_ptr<BannerView> banner;
  std::shared_ptr<InterstitialAd> interstitial;
  {
    World world(registry, WorldSettings{});
    AdKit& kit = AdKit::Install(world, TestSettings(0));
    kit.Initialize("test-app");
    banner = kit.CreateBannerView("b", AdSize::Banner, AdPosition::Top);
    interstitial = kit.CreateInterstitial("i");
    banner->LoadAd(AdRequest::Default());
    interstitial->LoadAd(AdRequest::Default());
    ASSERT_TRUE(interstitial->IsLoaded());
  }
  EXPECT_FALSE(banner->showing());
  EXPECT_FALSE(interstitial->IsLoaded());
  interstitial->Show();
  banner->LoadAd(AdRequest::Default());
  banner->Destroy();
}

TEST(AdSettingsFile, ReadsTheIdentifiersAndKeepsWhatItDoesNotName) {
  test::TempDir dir;
  const auto file = dir.path() / "ads.json";
  std::ofstream(file) << R"({"applicationId": "app-7", "bannerUnitId": "top-7"})";
  // Fields absent from the file keep the values set here, so a caller can put defaults in place
  // before loading.
  AdSettings s;
  s.interstitialUnitId = "kept";
  s.loadDelaySeconds = 2.5f;
  LoadAdSettings(file, s);
  EXPECT_EQ(s.applicationId, "app-7");
  EXPECT_EQ(s.bannerUnitId, "top-7");
  EXPECT_EQ(s.interstitialUnitId, "kept");
  EXPECT_EQ(s.loadDelaySeconds, 2.5f);
}

TEST(AdSettingsFile, ABadValueNamesTheFileAndTheField) {
  test::TempDir dir;
  const auto file = dir.path() / "ads.json";
  struct Case {
    const char* text;
    const char* mentions;
  };
  for (const Case& c : {Case{R"({"bannerUnitId": 5})", "bannerUnitId"}, Case{R"({"loadDelaySeconds": -1})", "loadDelaySeconds"},
                        Case{R"([1, 2])", "expected an object"}, Case{R"({"applicationId": )", "not valid JSON"},
                        Case{R"({"applicationId": "x", "bannerUnitID": "top"})", R"(field "bannerUnitID" is not a setting)"},
                        Case{R"({"loadDelaySeconds": 1e300})", "loadDelaySeconds"}}) {
    std::ofstream(file) << c.text;
    AdSettings s;
    s.applicationId = "unchanged";
    try {
      LoadAdSettings(file, s);
      ADD_FAILURE() << "accepted " << c.text;
    } catch (const ContentError& e) {
      EXPECT_NE(std::string(e.what()).find(file.string()), std::string::npos) << e.what();
      EXPECT_NE(std::string(e.what()).find(c.mentions), std::string::npos) << e.what();
    }
    EXPECT_EQ(s.applicationId, "unchanged") << c.text;
  }
}

TEST(AdSettingsFile, TheDeploymentFileHasEveryIdentifier) {
  AdSettings s;
  // Reads the real settings file from the content folder fixed at build time, so a blank
  // identifier there fails the test.
  LoadAdSettings(std::filesystem::path(MOTO_CONTENT_DIR) / "settings" / "ads.json", s);
  EXPECT_FALSE(s.applicationId.empty());
  EXPECT_FALSE(s.bannerUnitId.empty());
  EXPECT_FALSE(s.interstitialUnitId.empty());
}

}  // namespace
}  // namespace moto::ads
