/*
 * Checks when banners and interstitials are requested, shown and removed, using a simulated ad kit
 * inside a world. The fixture registers three small scenes, Phone builds a world with or without
 * the kit, and the tests load a scene and run frames until the half-second load has passed.
 * Banners belong to the kit and survive a scene change, whereas an unshown interstitial goes with
 * its scene.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "frontend/advertising.h"
#include "frontend/register.h"
#include "platform/ads/ad_kit.h"
#include "platform/engine/registry.h"
#include "platform/engine/world.h"
#include "support/test_content.h"

namespace moto::frontend {
namespace {

constexpr float kFrame = 0.02f;

class Advertising : public ::testing::Test {
 protected:
  Advertising() {
    RegisterEngineComponents(registry);
    RegisterFrontendComponents(registry);
    content.Scene("Menu", R"({"objects": [{"name": "Banner", "components": [{"type": "ad"}, {"type": "adj"}]}]})");
    content.Scene("Race", R"({"objects": [{"name": "Exit", "components": [{"type": "ad1"}]}]})");
    content.Scene("Empty", R"({"objects": []})");
  }
  std::unique_ptr<World> Phone(bool withKit = true, std::filesystem::path prefs = {}) {
    WorldSettings s = content.Settings();
    s.prefsFile = std::move(prefs);
    auto w = std::make_unique<World>(registry, s);
    // The kit is installed before any scene loads, because components ask for their ads when their
    // scene starts.
    if (withKit) {
      ads::AdSettings a;
      a.applicationId = "app-1";
      a.bannerUnitId = "banner-1";
      a.interstitialUnitId = "interstitial-1";
      a.loadDelaySeconds = 0.5f;
      ads::AdKit::Install(*w, a);
    }
    return w;
  }
  static void Seconds(World& w, float s) {
    // Adding 0.5 rounds to the nearest frame count; a quotient just under 30 would otherwise be
    // cut to 29.
    for (int i = 0; i < static_cast<int>(s / kFrame + 0.5f); ++i) w.Frame(kFrame);
  }
  ComponentRegistry registry;
  test::TestContent content;
};

TEST_F(Advertising, TheBannerIsCreatedAtTheTopWithTheSettingsIdentifiers) {
  auto w = Phone();
  w->LoadSceneNow("Menu");
  w->Frame(kFrame);
  auto& kit = ads::AdKit::Of(*w);
  EXPECT_TRUE(kit.initialized());
  EXPECT_EQ(kit.applicationId(), "app-1");
  auto* banner = w->Find("Banner")->GetComponent<ad>();
  ASSERT_TRUE(banner->bannerView);
  EXPECT_EQ(banner->bannerView->unitId(), "banner-1");
  EXPECT_EQ(banner->bannerView->position(), ads::AdPosition::Top);
  EXPECT_EQ(banner->bannerView->size(), ads::AdSize::Banner);
  // One frame is 0.02 s, well short of the 0.5 s delay.
  EXPECT_EQ(banner->bannerView->loadState(), ads::LoadState::Loading);
  Seconds(*w, 0.6f);  // past the half second of loading
  EXPECT_TRUE(banner->bannerView->showing());
}

TEST_F(Advertising, ClosingTheBannersAdLogsAndRemovesTheBanner) {
  auto w = Phone();
  w->LoadSceneNow("Menu");
  Seconds(*w, 1);
  auto& kit = ads::AdKit::Of(*w);
  auto* banner = w->Find("Banner")->GetComponent<ad>();
  ASSERT_TRUE(kit.CloseBannerAd(*banner->bannerView));
  EXPECT_EQ(w->log().Count("HandleAdClosed event received"), 1u);
  // The component still holds the view, so its state can be read after the kit has dropped it.
  EXPECT_TRUE(banner->bannerView->destroyed());
  EXPECT_TRUE(kit.banners().empty());
}

TEST_F(Advertising, ABannerLeftOnScreenByASceneChangeNoLongerCallsItsGoneComponent) {
  auto w = Phone();
  w->LoadSceneNow("Menu");
  Seconds(*w, 1);
  w->LoadScene("Empty");
  w->Frame(kFrame);
  auto& kit = ads::AdKit::Of(*w);
  // Stops the test here if the list is empty, since front() below needs an element.
  ASSERT_EQ(kit.banners().size(), 1u) << "the banner lives outside the scene";
  EXPECT_TRUE(kit.CloseBannerAd(*kit.banners().front()));
  // The close succeeded, yet the handler's component went with the Menu scene, so nothing may be
  // logged.
  EXPECT_FALSE(w->log().Contains("HandleAdClosed event received"));
}

TEST_F(Advertising, GameOverShowsTheInterstitialOnlyOnceItHasLoaded) {
  auto w = Phone();
  w->LoadSceneNow("Race");
  w->Frame(kFrame);
  auto& kit = ads::AdKit::Of(*w);
  auto* exit = w->Find("Exit")->GetComponent<ad1>();
  ASSERT_TRUE(exit->interstitial);
  EXPECT_EQ(exit->interstitial->unitId(), "interstitial-1");
  exit->GameOver();
  // Only 0.02 s have passed, so the ad is still loading and the call has nothing to show.
  EXPECT_EQ(kit.shownInterstitial(), nullptr);
  Seconds(*w, 0.6f);  // past the half second of loading
  exit->GameOver();
  EXPECT_EQ(kit.shownInterstitial(), exit->interstitial.get());
  // It is not asked for again: a second GameOver shows nothing new.
  kit.DismissInterstitial();
  exit->GameOver();
  EXPECT_EQ(kit.shownInterstitial(), nullptr);
}

TEST_F(Advertising, AFailedInterstitialIsSkippedSilently) {
  auto w = Phone();
  // Must come before the scene loads, since the request goes out when the scene starts.
  ads::AdKit::Of(*w).SetLoadsFail(true);
  w->LoadSceneNow("Race");
  // Longer than the load delay, so the ad has failed by now and is not merely pending.
  Seconds(*w, 1);
  w->Find("Exit")->GetComponent<ad1>()->GameOver();
  EXPECT_EQ(ads::AdKit::Of(*w).shownInterstitial(), nullptr);
}

TEST_F(Advertising, EachStartOfARaceSceneAsksForANewInterstitial) {
  auto w = Phone();
  w->LoadSceneNow("Race");
  w->Frame(kFrame);
  // A weak pointer does not keep the first ad alive, and unlike a raw address it cannot be
  // confused with a new ad at the same place.
  std::weak_ptr<ads::InterstitialAd> first = w->Find("Exit")->GetComponent<ad1>()->interstitial;
  w->LoadScene("Race");
  w->Frame(kFrame);
  w->Frame(kFrame);
  auto* again = w->Find("Exit")->GetComponent<ad1>();
  ASSERT_TRUE(again->interstitial);
  EXPECT_TRUE(first.expired()) << "an unshown interstitial goes with its scene";
}

TEST_F(Advertising, AdjMarksEveryLaunchAfterTheFirstStart) {
  test::TempDir dir;
  const auto prefs = dir.path() / "prefs.json";
  {
    auto w = Phone(true, prefs);
    EXPECT_EQ(w->prefs().GetInt("ad"), 0);
    w->LoadSceneNow("Menu");
    w->Frame(kFrame);
    EXPECT_EQ(w->prefs().GetInt("ad"), 1);
  }
  // The first world is gone by now and this one loads no scene, so the 1 can only come from the
  // preferences file.
  auto later = Phone(true, prefs);
  EXPECT_EQ(later->prefs().GetInt("ad"), 1);
}

TEST_F(Advertising, APhoneWithoutAnAdKitShowsNoAdvertisements) {
  auto w = Phone(/*withKit=*/false);
  w->LoadSceneNow("Menu");
  w->Frame(kFrame);
  EXPECT_FALSE(w->Find("Banner")->GetComponent<ad>()->bannerView);
  w->LoadScene("Race");
  w->Frame(kFrame);
  w->Frame(kFrame);
  auto* exit = w->Find("Exit")->GetComponent<ad1>();
  EXPECT_FALSE(exit->interstitial);
  // Passes by returning normally: without an interstitial the call must do nothing.
  exit->GameOver();
}

}  // namespace
}  // namespace moto::frontend
