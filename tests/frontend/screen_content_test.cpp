/*
 * Loads the shipped menu scene and templates into a test world and works them through their
 * buttons, checking which widgets show, which scene follows and what becomes of the ads. The
 * fixture copies the content first, then builds the world and installs the ad kit, and each test
 * goes on to open a scene. Presses act on the widgets and preferences at once, while a change of
 * scene is read after one more frame. The last two tests press nothing: they compare rectangles to
 * see what the lobby and the banner cover.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "frontend/advertising.h"
#include "frontend/touch_steering.h"
#include "game/registry.h"
#include "platform/ads/ad_kit.h"
#include "platform/engine/registry.h"
#include "platform/engine/ui.h"
#include "platform/engine/ui_layout.h"
#include "platform/render/ad_overlay.h"
#include "platform/engine/world.h"
#include "race/level_record.h"
#include "support/test_content.h"

namespace moto::frontend {
namespace {

constexpr float kFrame = 0.02f;

// Returns the whole file as text. A file that cannot be opened fails the test but does not stop
// it, and the result is then an empty string.
std::string ShippedFile(const std::string& relative) {
  std::ifstream in(std::filesystem::path(MOTO_CONTENT_DIR) / relative);
  EXPECT_TRUE(in) << relative;
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

/// The shipped menu scene and templates beside stand-in levels, which hold only what the buttons
/// need, so the screens are tested without the bikes and courses.
class ShippedScreens : public ::testing::Test {
 protected:
  ShippedScreens() {
    game::RegisterGameComponents(registry);
    content.Write("scenes/DemoScene 3.json", ShippedFile("scenes/DemoScene 3.json"));
    // Copies whatever templates the folder holds, so a new one needs no change here.
    for (const auto& t : std::filesystem::directory_iterator(std::filesystem::path(MOTO_CONTENT_DIR) / "templates"))
      content.Write("templates/" + t.path().filename().string(), ShippedFile("templates/" + t.path().filename().string()));
    // The number is the level that the Plane's `gk` holds in `g`: 1, 2 and 3, with 0 left to the
    // menu. The first pair is spelled out because the element type of the list is deduced from it;
    // the bare braces after it could not supply one.
    for (auto [name, g] : {std::pair{"DemoScene", 1}, {"DemoScene 1", 2}, {"DemoScene 2", 3}})
      content.Scene(name, R"({"objects": [
        {"name": "Plane", "components": [{"type": "gk", "g": )" + std::to_string(g) + R"(}]},
        {"name": "Canvas", "components": [{"type": "Canvas"}, {"type": "RectTransform", "sizeDelta": [1280, 720]}],
         "children": [{"template": "RaceScreen", "components": [{"type": "kz1", "gk": "Plane"}]}]}
      ]})");
    // Built after the files are written, from the settings of that content.
    world = std::make_unique<World>(registry, content.Settings());
    ads::AdSettings a;
    a.applicationId = "app";
    a.bannerUnitId = "top";
    a.interstitialUnitId = "exit";
    // With frames of 0.02 seconds this is 25 frames, so a test can choose to leave a race before
    // or after an ad has loaded.
    a.loadDelaySeconds = 0.5f;
    // Installed before any scene opens, so that the banner component in the menu finds a kit when
    // it starts.
    kit = &ads::AdKit::Install(*world, a);
  }
  void Open(const char* scene) {
    world->LoadSceneNow(scene);
    world->Frame(kFrame);
  }
  // Clicks without asking whether the button is shown. A wrong path ends this helper with a
  // failure, while the calling test runs on.
  void Press(const char* path) {
    GameObject* o = world->Find("Canvas");
    Transform* t = o ? o->transform().Find(path) : nullptr;
    ASSERT_TRUE(t) << path;
    t->gameObject().GetComponent<Button>()->Click();
  }
  // Reads the object's own flag, so a panel counts as shown even if one of its parents is hidden.
  bool Shown(const char* path) {
    Transform* t = world->Find("Canvas")->transform().Find(path);
    EXPECT_TRUE(t) << path;
    return t && t->gameObject().activeSelf();
  }
  // Runs the frame first, since a press does no more than ask for the scene; the name is read once
  // the switch has had its chance.
  const std::string& SceneAfterFrame() {
    world->Frame(kFrame);
    return world->sceneName();
  }
  ComponentRegistry registry;
  test::TestContent content;
  std::unique_ptr<World> world;
  ads::AdKit* kit = nullptr;
};

TEST_F(ShippedScreens, TheMenuIsLevelZeroWithItsBannerMarkerAndHiddenNotice) {
  Open("DemoScene 3");
  auto* plane = world->Find("Plane");
  ASSERT_TRUE(plane);
  auto* setup = plane->GetComponent<race::gk>();
  ASSERT_TRUE(setup);
  EXPECT_EQ(setup->g, 0);
  EXPECT_TRUE(setup->n);
  EXPECT_FALSE(setup->n->activeSelf());
  // The field `a` has a more general type, so the cast gives null if the scene names some other
  // component there.
  auto* banner = dynamic_cast<ad*>(setup->a.get());
  ASSERT_TRUE(banner) << "gk.a names the banner component";
  ASSERT_TRUE(banner->bannerView);
  EXPECT_EQ(banner->bannerView->unitId(), "top");
  EXPECT_EQ(world->prefs().GetInt("ad"), 1);
  EXPECT_TRUE(world->Find("Canvas")->transform().Find("Notice/ok"));
}

TEST_F(ShippedScreens, StartingFromTheMenuRemovesTheBannerAndOpensLevelOne) {
  Open("DemoScene 3");
  ASSERT_EQ(kit->banners().size(), 1u);
  // A weak pointer, so that the test itself does not keep the banner alive. Below, it is enough
  // that the banner is freed or marked as destroyed.
  std::weak_ptr<ads::BannerView> banner = kit->banners().front();
  // Set to 1 beforehand, so that the 0 read afterwards proves that Start wrote it.
  world->prefs().SetInt("ai", 1);
  Press("Start");
  EXPECT_TRUE(kit->banners().empty());
  EXPECT_TRUE(banner.expired() || banner.lock()->destroyed());
  EXPECT_EQ(world->prefs().GetInt("ai"), 0);
  EXPECT_EQ(SceneAfterFrame(), "DemoScene");
}

TEST_F(ShippedScreens, WithoutNetworkTheMenuShowsTheNoticeUntilOk) {
  Open("DemoScene 3");
  // The network goes away after the menu has opened, so the banner already exists and must survive
  // the refused start.
  world->application().internetReachable = false;
  Press("Start");
  EXPECT_TRUE(Shown("Notice"));
  EXPECT_EQ(kit->banners().size(), 1u) << "the banner stays with the menu";
  EXPECT_EQ(SceneAfterFrame(), "DemoScene 3");
  Press("Notice/ok");
  EXPECT_FALSE(Shown("Notice"));
}

TEST_F(ShippedScreens, TheRaceScreenTemplateBindsItsButtonsToTheInputBlock) {
  Open("DemoScene");
  auto* image = world->Find("Image");
  ASSERT_TRUE(image);
  auto* screen = image->GetComponent<kz1>();
  // These references are filled in from names in the scene and the template. A renamed object
  // would leave one of them null and its buttons without effect.
  ASSERT_TRUE(screen && screen->gk && screen->k && screen->ad);
  EXPECT_TRUE(screen->dj);
  // Looked up by name across the scene, so these names are part of what the template has to keep.
  for (const char* name : {"Text (1)", "Text (2)", "Text (3)", "Text (4)"}) {
    ASSERT_TRUE(world->Find(name)) << name;
    EXPECT_TRUE(world->Find(name)->GetComponent<Text>()) << name;
  }
  Press("Image/Buttons/Options");
  EXPECT_TRUE(Shown("Image/Settings"));
  Press("Image/Settings/Quality");
  EXPECT_EQ(world->Find("Canvas")->transform().Find("Image/Settings/Quality/Text")->gameObject().GetComponent<Text>()->text,
            "Very Low");
  Press("Image/Settings/Help Open");
  EXPECT_TRUE(Shown("Image/Help"));
  Press("Image/Help/Close");
  EXPECT_FALSE(Shown("Image/Help"));
  Press("Image/Buttons/Panel Toggle");
  EXPECT_TRUE(Shown("Image/Panel"));
  EXPECT_FALSE(Shown("Image/Buttons"));
  Press("Image/Settings/Quit");
  // Quitting sets a flag in the world, which lets the test observe it and carry on.
  EXPECT_TRUE(world->application().quitRequested);
}

struct FlowCase {
  const char* from;
  const char* button;
  const char* to;
};

void PrintTo(const FlowCase& c, std::ostream* os) { *os << c.from << " " << c.button; }

class SceneFlow : public ShippedScreens, public ::testing::WithParamInterface<FlowCase> {};

TEST_P(SceneFlow, ButtonsOfTheRaceScreenSwitchScenes) {
  const FlowCase& c = GetParam();
  Open(c.from);
  Press(c.button);
  EXPECT_EQ(SceneAfterFrame(), c.to);
}

// "DemoScene 2" is the last level, so its Next leads back to itself. From the others, Next goes
// one level up and Restart stays.
INSTANTIATE_TEST_SUITE_P(Cases, SceneFlow,
                         ::testing::Values(FlowCase{"DemoScene", "Image/Buttons/Restart", "DemoScene"},
                                           FlowCase{"DemoScene", "Image/Buttons/Next", "DemoScene 1"},
                                           FlowCase{"DemoScene 1", "Image/Buttons/Next", "DemoScene 2"},
                                           FlowCase{"DemoScene 2", "Image/Buttons/Next", "DemoScene 2"},
                                           FlowCase{"DemoScene 2", "Image/Buttons/Restart", "DemoScene 2"},
                                           FlowCase{"DemoScene 1", "Image/Buttons/Menu", "DemoScene 3"}));

TEST_F(ShippedScreens, LeavingARaceAfterTheInterstitialLoadedShowsItAboveTheMenu) {
  Open("DemoScene 1");
  // 30 frames of 0.02 seconds are 0.6 seconds, just past the load delay of 0.5, so the
  // interstitial is ready when the race is left.
  for (int i = 0; i < 30; ++i) world->Frame(kFrame);
  Press("Image/Buttons/Menu");
  EXPECT_EQ(SceneAfterFrame(), "DemoScene 3");
  EXPECT_NE(kit->shownInterstitial(), nullptr);
}

TEST_F(ShippedScreens, EveryLobbyScreenHidesTheMenuBehindOpaquePanels) {
  Open("DemoScene 3");
  Transform& lobby = world->Find("Lobby")->transform();
  const Vector2 canvas{1280, 720};
  auto rect = [&](Transform& t) { return t.gameObject().GetComponent<RectTransform>()->WorldRect(canvas); };
  // True if the first rectangle contains the second; shared edges count. A panel from 0 to 1280
  // covers a title from 100 to 300, since 0 <= 100 and 1280 >= 300.
  auto covers = [](const RectTransform::Rect& o, const RectTransform::Rect& i) {
    return o.x <= i.x && o.y <= i.y && o.x + o.width >= i.x + i.width && o.y + o.height >= i.y + i.height;
  };
  for (const char* name : {"LoginPanel", "SelectionPanel", "CreateRoomPanel", "JoinRandomRoomPanel", "RoomListPanel", "InsideRoomPanel"}) {
    Transform* panel = lobby.Find(name);
    ASSERT_TRUE(panel) << name;
    // Covering is not enough by itself: with an alpha below 1 the menu would shine through the
    // panel.
    EXPECT_EQ(panel->gameObject().GetComponent<Image>()->color.a, 1.0f) << name << " lets the menu show through";
  }
  // The screens past the login, with the panels each one shows.
  for (const char* name : {"RoomListPanel", "CreateRoomPanel", "JoinRandomRoomPanel", "InsideRoomPanel"})
    for (const char* menu : {"Start", "Paint", "Title"})
      EXPECT_TRUE(covers(rect(*lobby.Find(name)), rect(*world->Find("Canvas")->transform().Find(menu))))
          << name << " leaves the menu's " << menu << " in sight";
}

TEST_F(ShippedScreens, TheConnectionStatusStaysInSightBesideTheBannerAtEveryScreenShape) {
  // The banner is drawn above the game, at the top centre: a status line beneath it would hide
  // the very reason a login failed.
  Open("DemoScene 3");
  Transform& lobby = world->Find("Lobby")->transform();
  const std::string longest =
      "    Connection Status: Disconnected (refused by the server: unknown application identifier "
      "\"4ef90e1b-5af7-43e3-9cf4-3730c012c627\" (this server does not serve it))";
  // The canvas grows in width alone, so anything anchored to the centre or the right moves and has
  // to be measured again for each shape.
  for (float width : {1280.0f, 1440.0f, 1600.0f}) {  // 16:9, 18:9 and 20:9, 720 units high
    SCOPED_TRACE(width);
    const Vector2 canvas{width, 720};
    auto rect = [&](const char* path) {
      Transform* t = lobby.Find(path);
      EXPECT_TRUE(t) << path;
      // A missing path is reported, and an empty rectangle lets the remaining checks run.
      return t ? t->gameObject().GetComponent<RectTransform>()->WorldRect(canvas) : RectTransform::Rect{};
    };
    // A gap along one axis is enough, and touching edges count as apart: a rectangle ending at x =
    // 100 is clear of one that begins at 100.
    auto apart = [](const RectTransform::Rect& a, const RectTransform::Rect& b) {
      return a.x + a.width <= b.x || b.x + b.width <= a.x || a.y + a.height <= b.y || b.y + b.height <= a.y;
    };
    const RectTransform::Rect status = rect("New Prefab/Status");
    // Rebuilds the banner's place from the overlay's own constants: half of the spare width lies
    // on each side, and y counts upwards, so 720 less the height puts it against the top edge.
    const RectTransform::Rect banner{(width - render::AdOverlay::kBannerWidth) / 2, 720 - render::AdOverlay::kBannerHeight,
                                     render::AdOverlay::kBannerWidth, render::AdOverlay::kBannerHeight};
    EXPECT_TRUE(apart(status, banner));
    EXPECT_TRUE(apart(status, rect("LeaveOnlineButton")));
    EXPECT_TRUE(apart(status, rect("Region")));
    // Being clear of its neighbours is not enough, as the longest message must also fit into the
    // status rectangle at the font size set in the scene.
    EXPECT_TRUE(TextFits(longest, lobby.Find("New Prefab/Status")->gameObject().GetComponent<Text>()->fontSize, status));
  }
}

}  // namespace
}  // namespace moto::frontend
