#include "bike/zelvo_torvane.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "bike_fixture.h"
#include "platform/net/network_view.h"
#include "platform/physics/collider.h"
#include "platform/physics/collision.h"

namespace moto::bike {
namespace {

using test::BikeContent;
using test::CountActiveChildren;
using test::CountChildren;
using test::Phone;

constexpr const char* kBike = "ZelvoPolice Bike";

class ZelvoTorvaneTest : public ::testing::Test {
 protected:
  BikeContent content;
};

TEST_F(ZelvoTorvaneTest, StartUpFindsPartnersMakesSoundsAndSmokeAndSetsUpTheBody) {
  Phone phone(content.Settings(), "TestGroundFlat");
  phone.world->Frame(0.02f);
  auto& bike = phone.Get<ZelvoTorvane>(kBike);
  // Pointers are compared, so a second component of the same type on another object would not
  // pass.
  EXPECT_EQ(bike.kz.get(), phone.Object("Image").GetComponent<frontend::kz1>());
  EXPECT_EQ(bike.gk.get(), phone.Object("Plane").GetComponent<race::gk>());

  // Holds a reference to the bike's own field, so the table reads the live source and must not
  // outlive the bike.
  struct Sound {
    const Ref<AudioSource>& source;
    const char* name;
    float volume;
    bool loop;
  } sounds[] = {{bike.engineAudio, "engineSound", 0, true},
                {bike.skidAudio, "skidSound", 0, true},
                {bike.engineStartAudio, "engineStartSound", 0.7f, false}};
  for (const auto& s : sounds) {
    ASSERT_TRUE(s.source) << s.name;
    EXPECT_EQ(s.source->gameObject().name, s.name);
    EXPECT_EQ(s.source->transform().parent(), &bike.transform()) << s.name;
    EXPECT_EQ(s.source->spatialBlend, 1) << s.name;
    EXPECT_EQ(s.source->minDistance, 5) << s.name;
    EXPECT_EQ(s.source->loop, s.loop) << s.name;
    EXPECT_TRUE(s.source->isPlaying()) << s.name;
  }
  // The start sound has faded by one step already (dt / 5); the loops follow the throttle of 0.
  EXPECT_NEAR(bike.engineStartAudio->volume(), 0.7f - 0.02f / 5, 1e-6f);

  ASSERT_EQ(bike.WheelParticles.size(), 2u);
  // The order is part of the check: index 0 belongs to the front wheel and index 1 to the rear.
  EXPECT_EQ(bike.WheelParticles[0]->transform().parent(), &bike.FrontWheelCollider->transform());
  EXPECT_EQ(bike.WheelParticles[1]->transform().parent(), &bike.RearWheelCollider->transform());

  ASSERT_TRUE(bike.rigid);
  EXPECT_EQ(bike.rigid.get(), bike.gameObject().GetComponent<Rigidbody>());
  EXPECT_EQ(bike.rigid->constraints, RigidbodyConstraints::FreezeRotationZ);
  EXPECT_EQ(bike.rigid->maxAngularVelocity, 2);
  EXPECT_EQ(bike.rigid->centerOfMass, bike.COM->localPosition);
  EXPECT_EQ(bike.defsteerAngle, 40);
}

TEST_F(ZelvoTorvaneTest, StandstillWithoutInputIdlesWithTheLightDrag) {
  Phone phone(content.Settings(), "TestGroundFlat");
  phone.Run(1);
  auto& bike = phone.Get<ZelvoTorvane>(kBike);
  EXPECT_EQ(bike.RearWheelCollider->motorTorque, 0);
  // This drag acts without any braking input, which is why brakingNow stays false below.
  EXPECT_EQ(bike.FrontWheelCollider->brakeTorque, 100);
  EXPECT_EQ(bike.RearWheelCollider->brakeTorque, 100);
  EXPECT_EQ(bike.EngineRPM, bike.MinEngineRPM);
  EXPECT_FALSE(bike.brakingNow);
  EXPECT_LT(bike.Speed, 0.1f);
}

TEST_F(ZelvoTorvaneTest, TheStartSoundIsRemovedAfterItsClipAndNoLongerFaded) {
  Phone phone(content.Settings(), "TestGroundFlat");
  phone.world->Frame(0.02f);
  auto& bike = phone.Get<ZelvoTorvane>(kBike);
  // The length is read from the clip, so replacing the sound does not break the timing. With the
  // first frame counted, the checks fall about 0.08 s before the clip's end and 0.12 s after it.
  const float length = bike.engineStartClip->length();
  phone.Run(length - 0.1f);
  EXPECT_TRUE(bike.engineStartAudio);
  phone.Run(0.2f);
  EXPECT_FALSE(bike.engineStartAudio);
  EXPECT_EQ(CountChildren(bike.transform(), "engineStartSound"), 0);
  phone.Run(0.1f);  // Engine runs on without the source
  EXPECT_TRUE(bike.engineAudio);
}

TEST_F(ZelvoTorvaneTest, SimultaneousDownshiftsPlayTwoSoundsAndTheHighestGearWins) {
  Phone phone(content.Settings(), "TestGroundFlat");
  auto& bike = phone.Get<ZelvoTorvane>(kBike);
  bike.gearSpeed = {0, 30, 60, 90, 120, 150};
  bike.currentGear = 3;
  // Rolling at 50 km/h with wheels that have not spun up yet: the engine reads idle speed.
  phone.Object(kBike).GetComponent<Rigidbody>()->SetVelocity({0, 0, 50 / 3.6f});
  phone.world->Frame(0.02f);
  EXPECT_TRUE(bike.changingGear);
  EXPECT_EQ(CountActiveChildren(bike.transform(), "gearShiftingAudio"), 2);
  phone.Run(0.46f);
  EXPECT_EQ(bike.currentGear, 3);  // the old gear holds for the whole change
  phone.Run(0.06f);
  EXPECT_FALSE(bike.changingGear);
  EXPECT_EQ(bike.currentGear, 1);
}

TEST_F(ZelvoTorvaneTest, ACollisionAboveTenMetresPerSecondMakesOneCrashSoundEach) {
  Phone phone(content.Settings(), "TestGroundFlat");
  phone.world->Frame(0.02f);
  auto& bike = phone.Get<ZelvoTorvane>(kBike);
  Collider* body = phone.Object(kBike).transform().Find("Colliders/Body")->gameObject().GetComponent<Collider>();
  auto hit = [&](float speed) {
    Collision c;
    c.relativeVelocity = {0, 0, speed};
    c.contacts.push_back(ContactPoint{{}, {}, body, nullptr, 0});
    bike.OnCollisionEnter(c);
  };
  auto sounding = [&] { return CountActiveChildren(bike.transform(), "crashSound"); };
  hit(10.0f);
  EXPECT_EQ(sounding(), 0);
  hit(10.1f);
  EXPECT_EQ(sounding(), 1);
  hit(25.0f);  // two in one step overlap, each with its own object
  EXPECT_EQ(sounding(), 2);
  EXPECT_NE(bike.crashAudio.get(), nullptr);
  EXPECT_EQ(bike.crashAudio->volume(), 1);
  EXPECT_TRUE(bike.crashAudio->isPlaying());
  EXPECT_FALSE(bike.crashed);

  Collision none;
  none.relativeVelocity = {0, 0, 30};
  bike.OnCollisionEnter(none);  // no contact points
  EXPECT_EQ(sounding(), 2);
  phone.Run(1.2f);  // the longest crash clip is 1.1 s
  EXPECT_EQ(sounding(), 0);

  // Played sounds wait, silent, for the next impacts: a race makes no object per crash.
  const int objects = CountChildren(bike.transform(), "crashSound");
  for (int i = 0; i < 6; ++i) hit(20.0f);
  EXPECT_EQ(sounding(), 6);
  EXPECT_EQ(CountChildren(bike.transform(), "crashSound"), std::max(objects, 6));
  phone.Run(1.2f);
  hit(20.0f);
  EXPECT_EQ(sounding(), 1);
  EXPECT_EQ(CountChildren(bike.transform(), "crashSound"), std::max(objects, 6));
}

TEST_F(ZelvoTorvaneTest, AHitOnTheBikesParentObjectMakesNoCrashSound) {
  Phone phone(content.Settings(), "TestGroundFlat");
  GameObject& carrier = phone.world->CreateObject("Carrier");
  auto& carrierBox = carrier.AddComponent<BoxCollider>();
  phone.Object(kBike).transform().SetParent(&carrier.transform());
  phone.world->Frame(0.02f);
  auto& bike = phone.Get<ZelvoTorvane>(kBike);
  Collision c;
  c.relativeVelocity = {0, 0, 30};
  c.contacts.push_back(ContactPoint{{}, {}, &carrierBox, nullptr, 0});
  bike.OnCollisionEnter(c);
  EXPECT_EQ(CountActiveChildren(bike.transform(), "crashSound"), 0);
}

TEST_F(ZelvoTorvaneTest, AWheelInTheAirHangsAtFullSuspensionAndFxIsNotPinned) {
  nlohmann::json scene = test::ReadContent("scenes/TestGroundFlat.json");
  // Only the object made from a template is lifted, leaving the ground in place. From 40 m up, a
  // fall of 0.1 s covers a few centimetres, so the wheels stay clear of it.
  for (auto& o : scene["objects"])
    if (o.contains("template")) o["position"] = {0, 40, 0};
  content.Scene("Air", scene);
  Phone phone(content.Settings(), "Air");
  auto& bike = phone.Get<ZelvoTorvane>(kBike);
  // A marker value unlike the pinned position, so any write by the bike would show.
  bike.fx->localPosition = {1, 2, 3};
  const Vector3 fender = bike.Fender->localPosition;
  phone.Run(0.1f);
  for (const WheelCollider* c : {bike.FrontWheelCollider.get(), bike.RearWheelCollider.get()}) {
    const Transform& w = c == bike.FrontWheelCollider.get() ? *bike.FrontWheelTransform : *bike.RearWheelTransform;
    // The hanging position is the collider's centre in world space, lowered by the full suspension
    // travel along the wheel's own up axis. It is computed after the run, so the fall itself does
    // not matter.
    const Vector3 expected = c->transform().TransformPoint(c->center) - c->transform().up() * c->suspensionDistance;
    EXPECT_NEAR((w.position() - expected).magnitude(), 0, 1e-4f) << c->gameObject().name;
  }
  EXPECT_EQ(bike.fx->localPosition, Vector3(1, 2, 3));
  EXPECT_EQ(bike.Fender->localPosition, fender);  // falls with the bike, not placed on any ground
}

// Differs from the airborne case: there the visible wheels drop to full travel, while a contact on
// the Bike layer leaves them where the template put them.
TEST_F(ZelvoTorvaneTest, StandingOnAnotherBikesPartTheVisibleWheelsStayWhereTheyWere) {
  nlohmann::json scene = test::ReadContent("scenes/TestGroundFlat.json");
  for (auto& o : scene["objects"])
    if (o["name"] == "Ground") o["layer"] = "Bike";  // as if the bike stood on another bike
  content.Scene("OnABike", scene);
  Phone phone(content.Settings(), "OnABike");
  auto& bike = phone.Get<ZelvoTorvane>(kBike);
  // Read before the first frame, while the wheels still have the template's positions.
  const Vector3 front = bike.FrontWheelTransform->localPosition, rear = bike.RearWheelTransform->localPosition;
  bike.fx->localPosition = {1, 2, 3};
  phone.Run(1);
  EXPECT_EQ(bike.FrontWheelTransform->localPosition, front);
  EXPECT_EQ(bike.RearWheelTransform->localPosition, rear);
  EXPECT_EQ(bike.fx->localPosition, Vector3(1, 2, 3));
}

TEST_F(ZelvoTorvaneTest, OnTheGroundTheWheelsStandOnItAndFxIsPinned) {
  Phone phone(content.Settings(), "TestGroundFlat");
  phone.Run(1);
  auto& bike = phone.Get<ZelvoTorvane>(kBike);
  // Compared exactly, because the bike assigns this local position as a constant while it touches
  // the ground.
  EXPECT_EQ(bike.fx->localPosition, Vector3(0.014f, 0.538f, -0.02f));
  // Visible wheel centre one radius above the ground at y = 0.
  EXPECT_NEAR(bike.FrontWheelTransform->position().y, bike.FrontWheelCollider->radius, 1e-3f);
  EXPECT_NEAR(bike.RearWheelTransform->position().y, bike.RearWheelCollider->radius, 1e-3f);
}

TEST_F(ZelvoTorvaneTest, ACopyRiddenOnAnotherPhoneKeepsWhatTheStreamWroteAndStaysSilent) {
  // The same push on a bike ridden here and on a copy whose owner is another player: sliding
  // sideways at 14 m/s with a rolled body and the throttle that the state stream last wrote.
  struct Case {
    const char* what;
    bool ownedElsewhere;
  } cases[] = {{"ridden here", false}, {"ridden on another phone", true}};
  for (const auto& c : cases) {
    Phone phone(content.Settings(), "TestGroundFlat");
    phone.world->Frame(0.02f);
    auto& bike = phone.Get<ZelvoTorvane>(kBike);
    if (c.ownedElsewhere) {
      bike.kz->dj = false;
      bike.gameObject().AddComponent<net::NetworkView>().AssignCreation(1001, 7, true);
      ASSERT_FALSE(bike.isMine());
    }
    const float speedBefore = bike.Speed;
    bike.rigid->SetRotation(Quaternion::Euler(0, 0, 5));
    bike.rigid->SetVelocity({10, 0, 10});
    bike.motorInput = 1;
    phone.world->Frame(0.02f);
    phone.world->Frame(0.02f);
    const float roll = std::abs(math::DeltaAngle(0, bike.transform().eulerAngles().z));
    if (c.ownedElsewhere) {
      EXPECT_EQ(bike.Speed, speedBefore) << c.what;
      EXPECT_NEAR(roll, 5, 0.1f) << c.what << ": no roll reset";
      EXPECT_EQ(bike.motorInput, 1) << c.what << ": the streamed throttle stands";
      EXPECT_GT(bike.RearWheelCollider->motorTorque, 0) << c.what << ": and drives the copy";
      EXPECT_EQ(bike.skidAudio->volume(), 0) << c.what;
    } else {
      EXPECT_GT(bike.Speed, 40) << c.what;
      EXPECT_LT(roll, 0.1f) << c.what;
      EXPECT_EQ(bike.motorInput, 0) << c.what << ": no key or stick pressed";
      EXPECT_GT(bike.skidAudio->volume(), 0.25f) << c.what;
    }
  }
}

struct Landing {
  float downMs;    // speed toward the ground as it lands, m/s
  float pitchDeg;  // nose down positive
};

class HardLanding : public ZelvoTorvaneTest, public ::testing::WithParamInterface<Landing> {
 protected:
  /// The flat test ground laid as a road is: 5 m cells, with an edge between triangles right
  /// under the bike.
  void LayTheGroundInSmallCells() {
    nlohmann::json scene = test::ReadContent("scenes/TestGroundFlat.json");
    nlohmann::json vertices = nlohmann::json::array(), triangles = nlohmann::json::array();
    const int across = 40, along = 80;
    for (int i = 0; i <= across; ++i)
      for (int j = 0; j <= along; ++j) vertices.push_back({-100 + 5 * i, 0, -20 + 5 * j});
    for (int i = 0; i < across; ++i)
      for (int j = 0; j < along; ++j) {
        const int a = i * (along + 1) + j, b = a + 1, c = a + along + 1, d = c + 1;
        for (int k : {a, b, d, a, d, c}) triangles.push_back(k);
      }
    for (auto& o : scene["objects"])
      if (o["name"] == "Ground") {
        o["components"][0]["vertices"] = vertices;
        o["components"][0]["triangles"] = triangles;
      }
    content.Scene("TestGroundFlat", scene);
  }
};

// A bike thrown off an embankment lands nose up, flat or nose down at up to about 30 m/s, on a
// ground of wide triangles or of small ones. Its belly must never rest on the ground below where
// its wheels' rays begin: there the rays find nothing, the wheels hang in the air for good and the
// bike sits still at full throttle.
TEST_P(HardLanding, EndsOnItsWheels) {
  for (bool smallCells : {false, true}) {
    SCOPED_TRACE(smallCells ? "ground of 5 m cells" : "ground of two triangles 4 km wide");
    if (smallCells) LayTheGroundInSmallCells();
    Phone phone(content.Settings(), "TestGroundFlat");
    phone.Run(1);
    auto& bike = phone.Get<ZelvoTorvane>(kBike);
    Transform& root = phone.Object(kBike).transform();
    const float rest = root.position().y;
    root.SetPosition({0, 1, 0});
    root.SetEulerAngles({GetParam().pitchDeg, 0, 0});
    phone.Object(kBike).GetComponent<Rigidbody>()->SetVelocity({0, -GetParam().downMs, 30});
    phone.Run(6);
    EXPECT_TRUE(bike.FrontWheelCollider->isGrounded() && bike.RearWheelCollider->isGrounded());
    EXPECT_NEAR(root.position().y, rest, 0.05f);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, HardLanding,
                         ::testing::Values(Landing{8, -25}, Landing{12, -25}, Landing{20, -25}, Landing{30, 0},
                                           Landing{8, 25}, Landing{16, 25}, Landing{20, 25}, Landing{30, 25},
                                           Landing{25, 40}, Landing{20, 60}, Landing{30, 10}),
                         [](const auto& info) {
                           const float pitch = info.param.pitchDeg;
                           return "At" + std::to_string(static_cast<int>(info.param.downMs)) + "MsPitched" +
                                  (pitch < 0 ? "Up" : pitch > 0 ? "Down" : "Level") +
                                  std::to_string(static_cast<int>(std::abs(pitch)));
                         });

}  // namespace
}  // namespace moto::bike
