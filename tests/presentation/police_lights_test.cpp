/*
 * Checks the timing of the police bike's lamps by stepping a world in 0.025 s frames and noting
 * each moment a lamp changes. A test builds its lamps, hands them to the component and calls Run,
 * which plays key presses in its first frame and compares every lamp with its last known state
 * after each frame. The recorded changes are then held against the pattern worked out by hand. The
 * brake light and the dummy lens are checked with single frames instead.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "bike/zelvo_torvane.h"
#include "platform/engine/light.h"
#include "platform/engine/material.h"
#include "platform/engine/registry.h"
#include "platform/engine/world.h"
#include "presentation/police_lights.h"
#include "presentation/register.h"
#include "support/test_content.h"

namespace moto::presentation {
namespace {

// 0.025 s is exactly half of the flash wait in float arithmetic, so every wait lasts a whole
// number of frames and the pattern's times can be compared to the millisecond.
constexpr float kFrame = 0.025f;

// One switch of one lamp, stamped with the game time at the end of the frame in which it was seen.
struct Change {
  double time;
  std::string lamp;
  bool lit;
};

class PoliceLightsTest : public ::testing::Test {
 protected:
  PoliceLightsTest() {
    RegisterEngineComponents(registry);
    RegisterPresentationComponents(registry);
    world.SetInputSource(&keyboard);
    bike = &world.CreateObject("ZelvoPolice Bike");
    // The controller sits on the same object as the lights, which find it there themselves; no
    // test hands it over.
    controller = &bike->AddComponent<bike::ZelvoTorvane>();
  }

  /// A lamp: a lens with the plain shader and, one level down, a light that is off.
  GameObject* Lamp(const std::string& name) {
    GameObject& lamp = world.CreateObject(name, &bike->transform());
    auto& lens = lamp.AddComponent<MeshRenderer>();
    // Each lamp has a material of its own, so a change to one lens cannot show on another. The
    // lamp is also added to the list that Run watches.
    lens.sharedMaterial = std::make_shared<Material>(Shader::Find("Bumped Specular"));
    GameObject& glow = world.CreateObject(name + " light", &lamp.transform());
    glow.AddComponent<Light>().SetEnabled(false);
    lamps.push_back(&lamp);
    return &lamp;
  }
  // Shaders are compared by identity, so this relies on Find returning the same shader for the
  // same name. If lens and light disagree, the test is marked as failed but goes on, and the lamp
  // counts as dark.
  static bool Lit(const GameObject* lamp) {
    const auto* lens = lamp->GetComponent<MeshRenderer>();
    const bool lensLit = lens->sharedMaterial->shader() == Shader::Find("Self-Illumin/Specular");
    const bool lightOn = lamp->GetComponentInChildren<Light>()->enabled();
    EXPECT_EQ(lensLit, lightOn) << lamp->name << ": lens and light disagree";
    return lensLit && lightOn;
  }
  ZelvoPoliceLights& AddLights() {
    lights = &bike->AddComponent<ZelvoPoliceLights>();
    return *lights;
  }
  /// Runs frames until `seconds` of game time have passed, recording every lamp that changed.
  void Run(double seconds, const std::vector<std::string>& keysOnFirstFrame = {}) {
    // The small allowance absorbs rounding in the summed frame times. Without it a clock a hair
    // below the target would cost one more frame and shift every later time by 0.025 s.
    const double until = world.time().time() + seconds - 1e-6;
    keys = keysOnFirstFrame;
    while (world.time().time() < until) {
      world.Frame(kFrame);
      // Cleared after the first frame, so a key counts as held for one frame only and gives a
      // single press.
      keys.clear();
      for (GameObject* lamp : lamps) {
        const bool lit = Lit(lamp);
        // A lamp not seen before is entered as dark, so one that is lit in its first frame is
        // recorded as a change.
        bool& was = state[lamp->name];
        if (lit != was) changes.push_back({world.time().time(), lamp->name, lit});
        was = lit;
      }
    }
  }
  std::vector<Change> ChangesOf(const std::string& lamp) const {
    std::vector<Change> out;
    for (const auto& c : changes)
      if (c.lamp == lamp) out.push_back(c);
    return out;
  }

  ComponentRegistry registry;
  test::TestContent content;
  World world{registry, content.Settings()};
  std::vector<std::string> keys;
  ScriptedInput keyboard{[this](World&, InputState& s) { s.keysHeld = keys; }};
  GameObject* bike = nullptr;
  bike::ZelvoTorvane* controller = nullptr;
  ZelvoPoliceLights* lights = nullptr;
  std::vector<GameObject*> lamps;
  std::map<std::string, bool> state;
  std::vector<Change> changes;
};

TEST_F(PoliceLightsTest, MainFlashersFlashInOrderForOnePointTwoSecondsThenPauseOneSecond) {
  ZelvoPoliceLights& p = AddLights();
  p.lights = {Lamp("A"), Lamp("B"), Lamp("C")};
  p.sirenOn = true;
  // Long enough for exactly two passes: 1.025 to 2.225 s and 3.225 to 4.425 s. A third would begin
  // only at 5.425 s.
  Run(4.5);

  // Started in the first frame; the first pass begins after the first one-second wait.
  const double start = kFrame + 1.0;
  ASSERT_GE(changes.size(), 48u);
  for (std::size_t k = 0; k < 24; ++k) {
    const Change& c = changes[k];
    // Each lamp makes eight changes, on and off four times, with even ones lighting it. Change 9,
    // for example, belongs to B, is dark and comes at 1.025 + 0.45 = 1.475 s.
    EXPECT_EQ(c.lamp, std::string(1, static_cast<char>('A' + k / 8))) << "change " << k;
    EXPECT_EQ(c.lit, k % 2 == 0) << "change " << k;
    EXPECT_NEAR(c.time, start + 0.05 * static_cast<double>(k), 1e-4) << "change " << k;
  }
  // The pass ends with C's last dark wait at start + 1.2; the next begins one second later.
  EXPECT_NEAR(changes[24].time, start + 1.2 + 1.0, 1e-4);
  EXPECT_EQ(changes[24].lamp, "A");
  // Two passes of four flashes, each one change on and one off, make 16.
  for (GameObject* lamp : lamps) EXPECT_EQ(ChangesOf(lamp->name).size(), 16u) << lamp->name << ": 4 flashes a pass";
}

TEST_F(PoliceLightsTest, SignalsFlashRightThenLeftWithoutAPause) {
  ZelvoPoliceLights& p = AddLights();
  p.rightSignals = {Lamp("R1"), Lamp("R2")};
  p.leftSignals = {Lamp("L1")};
  p.sirenOn = true;
  Run(2.5);
  const auto r1 = ChangesOf("R1"), r2 = ChangesOf("R2"), l1 = ChangesOf("L1");
  ASSERT_GE(r1.size(), 16u);
  ASSERT_FALSE(r2.empty());
  ASSERT_FALSE(l1.empty());
  const double first = r1[0].time;
  EXPECT_NEAR(first, kFrame, 1e-4) << "the first pass begins at the end of the first frame";
  // Each lamp takes 8 * 0.05 = 0.4 s: R1 begins at 0.025, R2 at 0.425, L1 at 0.825 and R1 again at
  // 1.225 s. Unlike the main flashers, these have no opening second.
  EXPECT_NEAR(r2[0].time, first + 0.4, 1e-4);
  EXPECT_NEAR(l1[0].time, first + 0.8, 1e-4) << "left signals follow the right ones";
  EXPECT_NEAR(r1[8].time, first + 1.2, 1e-4) << "a pass of three lamps is followed at once by the next";
}

TEST_F(PoliceLightsTest, MiscellaneousLampsRepeatWithoutAPause) {
  ZelvoPoliceLights& p = AddLights();
  p.miscLights = {Lamp("M")};
  p.sirenOn = true;
  Run(1.0);
  const auto m = ChangesOf("M");
  // Index 16, the start of the third pass, is read below, so 17 changes are the least that will
  // do.
  ASSERT_GE(m.size(), 17u);
  EXPECT_NEAR(m[8].time, m[0].time + 0.4, 1e-4);
  EXPECT_NEAR(m[16].time, m[0].time + 0.8, 1e-4);
}

TEST_F(PoliceLightsTest, TheSirenKeyMidPassStopsNothingUntilThePassEnds) {
  ZelvoPoliceLights& p = AddLights();
  p.lights = {Lamp("A"), Lamp("B")};
  p.sirenOn = true;
  Run(1.2);  // the pass began at 1.025 and is on lamp A
  ASSERT_FALSE(changes.empty());
  Run(kFrame, {"g"});
  EXPECT_FALSE(p.sirenOn);
  // Runs to about 4.2 s. With the siren still on, a second pass would have begun at 2.825 s, so
  // its absence is really seen.
  Run(3.0);
  const auto b = ChangesOf("B");
  ASSERT_EQ(b.size(), 8u) << "lamp B still flashes its four times";
  EXPECT_FALSE(b.back().lit) << "the pass ends dark";
  // B's last change is number 15 of the pass, counted from 0, and 15 * 0.05 = 0.75 s after its
  // start.
  EXPECT_NEAR(b.back().time, kFrame + 1.0 + 0.75, 1e-4);
  EXPECT_EQ(ChangesOf("A").size(), 8u) << "no second pass once the siren is off";
}

TEST_F(PoliceLightsTest, SwitchingTheSirenOnWaitsForTheNextOnceASecondLook) {
  ZelvoPoliceLights& p = AddLights();
  p.lights = {Lamp("A")};
  Run(1.5);
  EXPECT_TRUE(changes.empty()) << "the siren is off";
  // Pressed at about 1.525 s, between the looks at 1.025 and 2.025 s, so the lamp waits for the
  // later one. The capital letter works like the small one used in the test above.
  Run(kFrame, {"G"});
  EXPECT_TRUE(p.sirenOn);
  Run(1.0);
  ASSERT_FALSE(changes.empty());
  EXPECT_NEAR(changes[0].time, kFrame + 2.0, 1e-4) << "the main flashers look at the siren on the second";
}

TEST_F(PoliceLightsTest, EmptyLampArraysWithTheSirenOnKeepTheRoutinesWaitingAndRechecking) {
  ZelvoPoliceLights& p = AddLights();
  p.sirenOn = true;
  Run(0.1);
  const std::size_t routines = world.routines().count();
  // One routine each for the main flashers, the signals and the miscellaneous lamps. The same
  // count 3 s later shows that none gave up on its empty array and none was started twice.
  EXPECT_EQ(routines, 3u);
  Run(3.0);
  EXPECT_EQ(world.routines().count(), routines);
}

TEST_F(PoliceLightsTest, TheBrakeLightFollowsBrakingAtTenTimesTheFrameTime) {
  ZelvoPoliceLights& p = AddLights();
  p.brakeLight = Lamp("brake");
  Light* glow = p.brakeLight->GetComponentInChildren<Light>();
  // Starts from zero so that the steps are easy to follow. This test steps the frames itself,
  // since Run records only on and off and the fade shows in the intensity.
  glow->intensity = 0;
  auto lens = [&] { return p.brakeLight->GetComponent<MeshRenderer>()->sharedMaterial->shader()->name(); };

  world.Frame(kFrame);
  controller->brakingNow = true;
  world.Frame(kFrame);
  EXPECT_EQ(lens(), "Self-Illumin/Specular") << "the lens lights at once";
  // Each frame covers 10 * 0.025 = 0.25 of the remaining distance to full: 0 goes to 0.25, then to
  // 0.4375. After the brake is released the same share is taken off, leaving 0.328.
  EXPECT_NEAR(glow->intensity, 0.25f, 1e-6f);
  world.Frame(kFrame);
  EXPECT_NEAR(glow->intensity, 0.25f + 0.75f * 0.25f, 1e-6f);

  controller->brakingNow = false;
  world.Frame(kFrame);
  EXPECT_EQ(lens(), "Bumped Specular");
  EXPECT_NEAR(glow->intensity, 0.4375f * 0.75f, 1e-6f);
}

TEST_F(PoliceLightsTest, TheHeadlightKeyTogglesTheHeadlight) {
  ZelvoPoliceLights& p = AddLights();
  p.headLight = Lamp("head");
  // One frame without a key lets the component start before the first press.
  Run(kFrame);
  EXPECT_FALSE(Lit(p.headLight.get()));
  Run(kFrame, {"l"});
  EXPECT_TRUE(p.headLightsOn);
  EXPECT_TRUE(Lit(p.headLight.get()));
  Run(kFrame * 3);  // held or not, nothing changes without a new press
  EXPECT_TRUE(Lit(p.headLight.get()));
  Run(kFrame, {"L"});
  EXPECT_FALSE(p.headLightsOn);
  EXPECT_FALSE(Lit(p.headLight.get()));
}

TEST_F(PoliceLightsTest, TheDummysLensShaderIsTheLitShader) {
  GameObject& dummy = world.CreateObject("dummy");
  // This shader is neither the plain nor the usual lit one, so finding it in the component proves
  // that it was taken from the dummy.
  dummy.AddComponent<MeshRenderer>().sharedMaterial = std::make_shared<Material>(Shader::Find("Unlit"));
  ZelvoPoliceLights& p = AddLights();
  p.dummyIllumin = &dummy;
  world.Frame(kFrame);
  EXPECT_EQ(p.illumin, Shader::Find("Unlit"));
  EXPECT_EQ(p.defaultShader, Shader::Find("Bumped Specular"));
  EXPECT_EQ(p.motorScript, controller);
}

}  // namespace
}  // namespace moto::presentation
