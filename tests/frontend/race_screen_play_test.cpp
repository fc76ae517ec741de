// The shipped race screens as a player meets them in a real race: the pause, the way back from
// every panel, the rider's paint and the speed readout.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "bike/zelvo_torvane.h"
#include "frontend/bike_paint.h"
#include "frontend/pause_hold.h"
#include "game/phone.h"
#include "game/registry.h"
#include "platform/engine/audio.h"
#include "platform/engine/input.h"
#include "platform/engine/material.h"
#include "platform/engine/ui.h"
#include "platform/engine/world.h"
#include "race/race_clock.h"

namespace moto::frontend {
namespace {

// Sixty frames make one second of game time, so the tests write durations as seconds * 60.
constexpr float kFrame = 1.0f / 60.0f;

class ShippedRace : public ::testing::Test {
 protected:
  ShippedRace() { game::RegisterGameComponents(registry); }
  // Makes a new world on each call. The paint index is stored before the scene loads, so that the
  // bikes find it when they start, and two frames then let the scene settle.
  void Open(const char* scene, int paint = 0) {
    phone = game::MakePhone(registry, game::PhoneOptions{});
    phone->prefs().SetInt("y", paint);
    phone->LoadSceneNow(scene);
    Run(2);
  }
  void Run(int frames) {
    for (int i = 0; i < frames; ++i) phone->Frame(kFrame);
  }
  // Paths begin below the Canvas. Hidden widgets are found too, which is what lets Shown() answer
  // false.
  GameObject& Widget(const std::string& path) {
    Transform* t = phone->Find("Canvas")->transform().Find(path);
    EXPECT_TRUE(t) << path;
    return t->gameObject();
  }
  // Insists that the button is active, so a test cannot go through a button that the player could
  // not reach. A failed ASSERT here leaves this helper but not the calling test.
  void Press(const std::string& path) {
    auto* button = Widget(path).GetComponent<Button>();
    ASSERT_TRUE(button) << path;
    ASSERT_TRUE(button->isActiveAndEnabled()) << path << " is not shown";
    button->Click();
  }
  bool Shown(const std::string& path) { return Widget(path).activeInHierarchy(); }
  Vector3 BikeAt(const char* name) { return phone->Find(name)->transform().position(); }
  int PlayingSounds() {
    int n = 0;
    // isPlaying() counts as 0 or 1, so the sum is the number of sources now playing.
    for (AudioSource* s : phone->FindObjectsOfType<AudioSource>()) n += s->isPlaying();
    return n;
  }
  // Declared before the world that is built from it, so it is destroyed after that world.
  ComponentRegistry registry;
  std::unique_ptr<World> phone;
};

TEST_F(ShippedRace, PauseHoldsTheClockTheBikesAndTheSoundUntilResume) {
  Open("DemoScene 1");
  Run(7 * 60);  // past the countdown: the computer's bike is riding
  auto* clock = phone->Find("Text (1)")->GetComponent<race::sj>();
  ASSERT_GT(PlayingSounds(), 0);
  Press("Image/Buttons/Panel Toggle");
  // One frame passes before the clock and the position are recorded, so both are read with the
  // pause in force. They are then compared for exact equality after three more seconds.
  Run(1);
  const int t = clock->t;
  const Vector3 computer = BikeAt("ZelvoPolice Bike");
  Run(3 * 60);
  EXPECT_EQ(clock->t, t);
  EXPECT_EQ(BikeAt("ZelvoPolice Bike"), computer);
  EXPECT_EQ(PlayingSounds(), 0);
  EXPECT_TRUE(Shown("Image/Panel"));
  EXPECT_FALSE(Shown("Image/Buttons"));

  Press("Image/Panel/Resume");
  EXPECT_FALSE(Shown("Image/Panel"));
  EXPECT_TRUE(Shown("Image/Buttons/Panel Toggle"));
  EXPECT_GT(PlayingSounds(), 0);
  // 121 frames are just over two seconds, which gives the countdown in `t`, a whole number, time
  // to drop.
  Run(2 * 60 + 1);
  EXPECT_LT(clock->t, t);
  EXPECT_GT(math::Distance(BikeAt("ZelvoPolice Bike"), computer), 5.0f);
}

TEST_F(ShippedRace, LeavingAPausedRaceLetsTheNextSceneRun) {
  Open("DemoScene 1");
  Press("Image/Buttons/Panel Toggle");
  Press("Image/Panel/Restart");
  Run(2);
  EXPECT_EQ(phone->sceneName(), "DemoScene 1");
  // Restart reopens a scene of the same name, so the time scale is the telling check: a pause
  // carried over would leave the new race standing still.
  EXPECT_EQ(phone->time().timeScale, 1.0f);
}

TEST_F(ShippedRace, TheOnlineRaceMenuHoldsNothing) {
  Open("OnlineRace");
  Press("Image/Buttons/Panel Toggle");
  EXPECT_TRUE(Shown("Image/Panel"));
  // The panel opens as in the other races, but time must keep running, and the button's label must
  // not promise a pause.
  EXPECT_EQ(phone->time().timeScale, 1.0f);
  EXPECT_NE(Widget("Image/Buttons/Panel Toggle/Text").GetComponent<Text>()->text, "Pause");
}

struct PanelCase {
  const char* open;   ///< what shows the panel
  const char* panel;
  const char* close;  ///< the panel's own way back
};

// GoogleTest finds this by argument-dependent lookup and uses it to print the parameter, so it has
// to stay in the namespace of PanelCase.
void PrintTo(const PanelCase& c, std::ostream* os) { *os << c.panel; }

// Joins the fixture to the parameter interface, which gives the TEST_P body both the helpers and
// GetParam().
class EveryPanel : public ShippedRace, public ::testing::WithParamInterface<PanelCase> {};

TEST_P(EveryPanel, OffersTheWayBack) {
  const PanelCase& c = GetParam();
  Open("DemoScene 1");
  phone->application().internetReachable = false;  // Restart then shows the notice
  Press(c.open);
  ASSERT_TRUE(Shown(c.panel));
  Press(c.close);
  EXPECT_FALSE(Shown(c.panel));
}

INSTANTIATE_TEST_SUITE_P(Panels, EveryPanel,
                         ::testing::Values(PanelCase{"Image/Buttons/Options", "Image/Settings", "Image/Settings/Close"},
                                           PanelCase{"Image/Buttons/Panel Toggle", "Image/Panel", "Image/Panel/Resume"},
                                           PanelCase{"Image/Buttons/Restart", "Notice", "Notice/ok"}));

TEST_F(ShippedRace, HelpClosesBackToTheSettings) {
  Open("DemoScene 1");
  Press("Image/Buttons/Options");
  Press("Image/Settings/Help Open");
  Press("Image/Help/Close");
  EXPECT_FALSE(Shown("Image/Help"));
  // Help was opened from the settings, so closing it must lead back there and not to the bare race
  // screen.
  EXPECT_TRUE(Shown("Image/Settings"));
}

struct PaintCase {
  const char* scene;
  const char* rider;
  const char* computer;  ///< null in a solo ride
};

void PrintTo(const PaintCase& c, std::ostream* os) { *os << c.scene; }

class RiderPaint : public ShippedRace, public ::testing::WithParamInterface<PaintCase> {};

TEST_P(RiderPaint, TheRidersBikeWearsTheStoredPaintAndTheComputersStaysWhite) {
  const PaintCase& c = GetParam();
  // Index 2 stands for the material in `m2`, with which the rider's bike is compared below.
  Open(c.scene, 2);
  // The cameras follow the rider's body; the computer's goes by another name.
  auto body = [&](const char* bike) {
    // This compares pointers, not text. It works because the calls below pass c.rider and
    // c.computer themselves; an equal name from elsewhere might not match.
    Transform* t = phone->Find(bike)->transform().Find(bike == c.rider ? "motorbike_police" : "motorbike_rival");
    return t->gameObject().GetComponent<MeshRenderer>()->material().color();
  };
  auto* paint = phone->Find(c.rider)->transform().Find("motorbike_police")->gameObject().GetComponent<ys>();
  ASSERT_TRUE(paint);
  EXPECT_EQ(body(c.rider), paint->m2->color()) << "Signal Red";
  if (c.computer) {
    // The computer's bike is measured against `m`, the material for index 0, although the stored
    // index is 2.
    EXPECT_EQ(body(c.computer), paint->m->color()) << "Police White";
  }
}

// The names swap roles: "ZelvoPolice Bike" is the rider in the solo scene, but the computer's bike
// in the three others, where the rider has the "(1)".
INSTANTIATE_TEST_SUITE_P(Races, RiderPaint,
                         ::testing::Values(PaintCase{"DemoScene", "ZelvoPolice Bike", nullptr},
                                           PaintCase{"DemoScene 1", "ZelvoPolice Bike (1)", "ZelvoPolice Bike"},
                                           PaintCase{"DemoScene 2", "ZelvoPolice Bike (1)", "ZelvoPolice Bike"},
                                           PaintCase{"OnlineAiRace", "ZelvoPolice Bike (1)", "ZelvoPolice Bike"}));

TEST_F(ShippedRace, TheRaceScreenShowsTheRidersSpeedAndGear) {
  Open("DemoScene 1");
  ScriptedInput throttle([](World&, InputState& s) { s.vertical = 1; });
  phone->SetInputSource(&throttle);
  Run(12 * 60);
  // Detaches the input before `throttle` goes out of scope, as the phone belongs to the fixture
  // and outlives it.
  phone->SetInputSource(nullptr);
  const auto* rider = phone->Find("ZelvoPolice Bike (1)")->GetComponent<bike::ZelvoTorvane>();
  // Makes sure that the bike is really moving, so that the readout is not compared at a
  // standstill.
  ASSERT_GT(rider->Speed, 30.0f);
  // The readout is rounded to the nearest whole number: a speed of 57.6 must read "58 km/h".
  EXPECT_EQ(Widget("Image/Speed").GetComponent<Text>()->text, std::to_string(std::lround(rider->Speed)) + " km/h");
  // Gears count from 0 inside the bike and from 1 on screen, so currentGear 0 reads "gear 1".
  EXPECT_EQ(Widget("Image/Gear").GetComponent<Text>()->text, "gear " + std::to_string(rider->currentGear + 1));
}

}  // namespace
}  // namespace moto::frontend
