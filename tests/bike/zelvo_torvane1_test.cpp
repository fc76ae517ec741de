#include "bike/zelvo_torvane1.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "bike_fixture.h"
#include "platform/engine/input.h"

namespace moto::bike {
namespace {

using test::BikeContent;
using test::Phone;

constexpr const char* kBike = "ZelvoPolice Bike";

/// The race bike's template ridden by the keyboard bike, with its two smoke effects.
nlohmann::json LocalBikeTemplate(bool withExhaust) {
  nlohmann::json t = test::ReadContent("templates/Police Bike.json");
  for (auto& c : t["components"]) {
    if (c["type"] != "ZelvoTorvane") continue;
    c["type"] = "ZelvoTorvane1";
    c.erase("fx");
    c["yw"] = "Smoke A";
    c["yw1"] = "Smoke B";
    if (!withExhaust) c["normalExhaustGas"] = nlohmann::json::array();
  }
  // The lamps and the skid mark emitters work with the race bike only.
  auto& root = t["components"];
  root.erase(std::remove_if(root.begin(), root.end(), [](const auto& c) { return c["type"] == "ZelvoPoliceLights"; }), root.end());
  for (auto& group : t["children"])
    if (group["name"] == "Wheels")
      for (auto& wheel : group["children"]) {
        auto& list = wheel["components"];
        list.erase(std::remove_if(list.begin(), list.end(), [](const auto& c) { return c["type"] == "ZelvoWheelSkidmarks"; }),
                   list.end());
      }
  for (const char* name : {"Smoke A", "Smoke B"})
    t["children"].push_back({{"name", name}, {"components", {{{"type", "ParticleSystem"}, {"playOnAwake", false}}}}});
  return t;
}

class ZelvoTorvane1Test : public ::testing::Test {
 protected:
  Phone& Start(bool withExhaust, ScriptedInput::Script script = {}) {
    content.Template("Police Bike", LocalBikeTemplate(withExhaust));
    phone = std::make_unique<Phone>(content.Settings(), "TestGroundFlat");
    if (script) {
      input = std::make_unique<ScriptedInput>(std::move(script));
      phone->world->SetInputSource(input.get());
    }
    return *phone;
  }
  ZelvoTorvane1& Bike() { return phone->Get<ZelvoTorvane1>(kBike); }

  BikeContent content;
  std::unique_ptr<Phone> phone;
  std::unique_ptr<ScriptedInput> input;
};

TEST_F(ZelvoTorvane1Test, WithoutAKeyboardItStandsWithTheDragAndAnAudibleEngine) {
  Start(true).Run(4);
  auto& bike = Bike();
  EXPECT_EQ(bike.motorInput, 0);
  EXPECT_EQ(bike.FrontWheelCollider->brakeTorque, bike.Brake / 25);
  EXPECT_EQ(bike.RearWheelCollider->brakeTorque, bike.Brake / 25);
  EXPECT_NEAR(bike.engineAudio->volume(), 0.35f, 1e-5f);
  EXPECT_LT(bike.Speed, 0.1f);
}

TEST_F(ZelvoTorvane1Test, WithAnExhaustListedTheSmokeFollowsTheTwentyKmhLine) {
  Start(true, [](World&, InputState& s) { s.vertical = 1; });
  auto& bike = Bike();
  int slow = 0, fast = 0;
  for (int i = 0; i < 300; ++i) {
    phone->world->Frame(0.02f);
    // Smoke runs after Inputs measured Speed in the same step, so the two agree after the frame.
    const bool expected = bike.Speed < 20;
    ASSERT_EQ(bike.yw->isPlaying(), expected) << "at " << bike.Speed << " km/h";
    ASSERT_EQ(bike.yw1->isPlaying(), expected);
    (expected ? slow : fast)++;
  }
  EXPECT_GT(slow, 0);
  EXPECT_GT(fast, 0);
}

TEST_F(ZelvoTorvane1Test, WithoutExhaustsTheSmokeFollowsTheRearWheelsSlip) {
  // Full throttle for 4 s, then a locked rear brake: both slipping and gripping phases occur.
  Start(false, [](World& w, InputState& s) { s.vertical = w.time().time() < 4 ? 1.0f : -1.0f; });
  auto& bike = Bike();
  auto rearSlips = [&] {
    WheelHit hit;
    if (!bike.RearWheelCollider->GetGroundHit(hit)) return false;
    return std::abs(hit.sidewaysSlip) > 0.25f || std::abs(hit.forwardSlip) > 0.5f;
  };
  phone->world->Frame(0.02f);
  int on = 0, off = 0;
  for (int i = 0; i < 400; ++i) {
    const bool seen = rearSlips();  // the contact the next step's Smoke reads
    phone->world->Frame(0.02f);
    ASSERT_EQ(bike.yw->isPlaying(), seen) << "frame " << i;
    ASSERT_EQ(bike.yw1->isPlaying(), seen) << "frame " << i;
    (seen ? on : off)++;
  }
  EXPECT_GT(on, 0);
  EXPECT_GT(off, 0);
}

TEST_F(ZelvoTorvane1Test, TheKeyboardRidesItAndOnlyBrakesDuringAGearChange) {
  Start(true, [](World&, InputState& s) {
    s.vertical = 1;
    s.horizontal = 0.5f;
  });
  auto& bike = Bike();
  bool sawChange = false;
  phone->world->Frame(0.02f);  // the first step runs before any input was sampled
  for (int i = 0; i < 250; ++i) {
    const bool changing = bike.changingGear;  // as Inputs will see it
    phone->world->Frame(0.02f);
    EXPECT_EQ(bike.steerInput, 0.5f);
    if (changing) {
      sawChange = true;
      EXPECT_EQ(bike.motorInput, 0) << "frame " << i;
    }
  }
  EXPECT_TRUE(sawChange);
  EXPECT_GT(bike.Speed, 30);
}

}  // namespace
}  // namespace moto::bike
