/*
 * Runs the follow, orbit and switcher camera rigs in small JSON scenes and checks where the
 * cameras end up, where they look and which stay enabled. A test loads a scene through the
 * fixture, sets the input it wants in `next`, and advances the world by fixed frames before
 * reading the results. The scripted input hands `next` to the world, so it must be set before the
 * frames that should see it. Physics is installed after loading, and just in the tests where
 * another bike may block the view.
 */
#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>

#include "platform/engine/camera.h"
#include "platform/engine/input.h"
#include "platform/engine/registry.h"
#include "platform/engine/world.h"
#include "platform/physics/physics_components.h"
#include "platform/physics/physics_world.h"
#include "platform/physics/rigidbody.h"
#include "presentation/cameras.h"
#include "presentation/register.h"
#include "support/test_content.h"

namespace moto::presentation {
namespace {

// The expected mouse angles depend on this step: 0.5 * 500 * 0.02 is 5 degrees, so changing it
// changes those numbers too.
constexpr float kFrame = 0.02f;

/// A bike named as the cameras expect and one camera carrying the rig under test.
class CameraRigs : public ::testing::Test {
 protected:
  // The scenes mix engine, presentation and physics components, so all three sets must be
  // registered before Load reads a scene.
  CameraRigs() {
    RegisterEngineComponents(registry);
    RegisterPresentationComponents(registry);
    RegisterPhysicsComponents(registry);
  }
  // Replaces any world from an earlier call. The input source is attached before the scene loads,
  // so the first frame can already see `next`.
  void Load(const std::string& sceneJson) {
    content.Scene("Cameras", sceneJson);
    world = std::make_unique<World>(registry, content.Settings());
    world->SetInputSource(&input);
    world->LoadSceneNow("Cameras");
  }
  void Frames(int n) {
    for (int i = 0; i < n; ++i) world->Frame(kFrame);
  }
  // The name must exist in the loaded scene, because the result of Find is dereferenced unchecked.
  Transform& Named(const char* name) { return world->Find(name)->transform(); }

  // The registry and the content are declared before the world, so they are destroyed after it.
  ComponentRegistry registry;
  test::TestContent content;
  std::unique_ptr<World> world;
  InputState next;  // what the devices report in the coming frames
  // Copies the whole state, so a value put in `next` stays in force over later frames until the
  // test changes it.
  ScriptedInput input{[this](World&, InputState& s) { s = next; }};
};

// Both arguments are bare JSON keys and values without an outer comma. The rig gets no settings
// here, so its defaults apply; the tests expect 10 behind and 5 above.
std::string FollowScene(const std::string& bikePose, const std::string& cameraPose) {
  return R"({"objects": [
    {"name": "motorbike_police", )" + bikePose + R"(},
    {"name": "Chase", )" + cameraPose + R"(, "components": [{"type": "Camera"}, {"type": "ZelvoSmoothFollow"}]}
  ]})";
}

/// Heading of a direction about the vertical axis, degrees in [0, 360).
float Heading(Vector3 v) {
  // Taking x before z makes +z heading 0 and +x heading 90; -x comes out as -90 and is returned as
  // 270.
  float h = std::atan2(v.x, v.z) * kRad2Deg;
  return h < 0 ? h + 360 : h;
}

TEST_F(CameraRigs, FollowTurnsTheShortWayFrom350To10) {
  // The camera starts about where it would settle behind a bike heading 350: 10 back along that
  // heading is (1.74, -9.85) in x and z. That leaves the turn as the main thing to change.
  Load(FollowScene(R"("rotation": [0, 10, 0])", R"("position": [1.7, 5, -9.8], "rotation": [0, 350, 0])"));
  float previousDistanceTo10 = 20;
  for (int frame = 0; frame < 300; ++frame) {
    Frames(1);
    const float heading = Named("Chase").eulerAngles().y;
    // Every heading on the way lies on the 20-degree arc through 0, never on the long way round.
    const float toTarget = math::DeltaAngle(heading, 10);
    // A negative value would mean the camera had swung past 10. Turning the long way, from 350 to
    // 340, would raise the value from 20 to 30 and fail the next check.
    ASSERT_GE(toTarget, -0.01f) << "frame " << frame << " heading " << heading;
    ASSERT_LE(toTarget, previousDistanceTo10 + 0.01f) << "frame " << frame << " heading " << heading;
    previousDistanceTo10 = toTarget;
  }
  EXPECT_NEAR(math::DeltaAngle(Named("Chase").eulerAngles().y, 10), 0, 0.01f);
}

TEST_F(CameraRigs, FollowSettlesDistanceBehindAndHeightAboveLookingAtTheBike) {
  Load(FollowScene(R"("position": [5, 1, -3], "rotation": [0, 30, 0])", R"("position": [40, -7, 25])"));
  // Twelve seconds, enough for the smoothing to come within the tolerances from a start far away
  // and below the bike.
  Frames(600);
  const Vector3 bike{5, 1, -3};
  // About (-5, 0, -8.66), so the camera should settle near (0, 6, -11.66).
  const Vector3 behind = Quaternion::Euler(0, 30, 0) * Vector3::back() * 10;
  const Vector3 cam = Named("Chase").position();
  EXPECT_NEAR(cam.x, bike.x + behind.x, 1e-3f);
  EXPECT_NEAR(cam.y, bike.y + 5, 1e-3f);
  EXPECT_NEAR(cam.z, bike.z + behind.z, 1e-3f);
  const Vector3 look = Named("Chase").forward();
  const Vector3 toBike = (bike - cam).normalized();
  EXPECT_NEAR(math::Dot(look, toBike), 1, 1e-5f);
}

TEST_F(CameraRigs, FollowWithoutTheBikeStaysWhereItIs) {
  Load(R"({"objects": [{"name": "Chase", "position": [3, 4, 5], "rotation": [10, 20, 0],
                        "components": [{"type": "ZelvoSmoothFollow"}]}]})");
  Frames(10);
  // Compared exactly, since without a target the position must not be written at all.
  EXPECT_EQ(Named("Chase").position(), (Vector3{3, 4, 5}));
}

/// The rider's bike heading +z at the origin, and the other bike `behind` metres behind it.
std::string TwoBikes(float behind) {
  // The bodies are kinematic, so they stay where the scene puts them. Each box spans y 0 to 2.6
  // and one metre either way in z, so it is taller than the camera's height of 2.4. The rider's
  // child alone has the name the rig follows.
  auto bike = [](const std::string& name, float z) {
    return R"({"name": ")" + name + R"(", "position": [0, 0, )" + std::to_string(z) + R"(], "layer": "Bike",
      "components": [{"type": "Rigidbody", "isKinematic": true},
                     {"type": "BoxCollider", "center": [0, 1.3, 0], "size": [0.6, 2.6, 2.0]}],
      "children": [{"name": ")" + (name == "Rider" ? std::string("motorbike_police") : std::string("body")) + R"("}]})";
  };
  return R"({"objects": [)" + bike("Rider", 0) + "," + bike("Other", -behind) + R"(,
    {"name": "Chase", "position": [0, 2.4, -6], "components": [{"type": "Camera"},
      {"type": "ZelvoSmoothFollow", "distance": 6, "height": 2.4}]}]})";
}

struct SightCase {
  const char* what;
  float behind;  ///< metres from the rider's bike back to the other
};

// GoogleTest finds this by argument lookup and prints the text for a failed case instead of the
// raw bytes of the struct.
void PrintTo(const SightCase& c, std::ostream* os) { *os << c.what; }

class ChaseSight : public CameraRigs, public ::testing::WithParamInterface<SightCase> {};

TEST_P(ChaseSight, TheCameraStaysInFrontOfTheOtherBike) {
  Load(TwoBikes(GetParam().behind));
  InstallPhysics(*world);
  Frames(60);
  const Vector3 cam = Named("Chase").position();
  // The other box reaches 1 m forward of its centre. At 3.5 behind it spans -4.5 to -2.5, in front
  // of the camera's usual place at -6; at 6 it spans -7 to -5 and encloses that place. The camera
  // must therefore come forward of -2.5 or -5.
  const float otherFront = -GetParam().behind + 1.0f;
  EXPECT_GT(cam.z, otherFront) << "the camera is in or behind the other bike";
  EXPECT_LT(cam.z, 0.0f) << "the camera still looks from behind the rider";
  const Vector3 look = Named("Chase").forward();
  EXPECT_NEAR(math::Dot(look, (Vector3{} - cam).normalized()), 1, 1e-4f) << "and at the rider's bike";
}

INSTANTIATE_TEST_SUITE_P(Cases, ChaseSight,
                         ::testing::Values(SightCase{"the other bike between the camera and the rider", 3.5f},
                                           SightCase{"the camera's place inside the other bike", 6.0f}));

TEST_F(CameraRigs, AChaseCameraWithAClearViewKeepsItsPlace) {
  // The other box spans -13 to -11, behind the camera at -6. The rider's own box surrounds the
  // followed point, so this also checks that it does not count as blocking the view.
  Load(TwoBikes(12));
  InstallPhysics(*world);
  Frames(60);
  EXPECT_NEAR(Named("Chase").position().z, -6, 1e-3f);
}

// The bike is away from the origin, so circling the origin by mistake would show up in the
// distance check.
constexpr const char* kOrbitScene = R"({"objects": [
  {"name": "motorbike_police", "position": [2, 0, 4]},
  {"name": "Orbit", "rotation": [15, 40, 0], "components": [{"type": "ZelvoMouseOrbit"}]}
]})";

struct PitchCase {
  const char* what;
  float pitch;   // set after start
  float mouseY;  // axis this frame
  float expected;
};

void PrintTo(const PitchCase& c, std::ostream* os) { *os << c.what; }

class OrbitPitch : public CameraRigs, public ::testing::WithParamInterface<PitchCase> {};

TEST_P(OrbitPitch, StaysWithinTheLimits) {
  const PitchCase& c = GetParam();
  Load(kOrbitScene);
  // The pitch must be set after this frame, because starting overwrites it with the camera's own
  // angle.
  Frames(1);  // starts, takes its angles from the camera
  auto* orbit = world->Find("Orbit")->GetComponent<ZelvoMouseOrbit>();
  ASSERT_NEAR(orbit->x, 40, 1e-3f);
  ASSERT_NEAR(orbit->y, 15, 1e-3f);
  orbit->y = c.pitch;
  next.mouseY = c.mouseY;
  Frames(1);
  EXPECT_NEAR(orbit->y, c.expected, 1e-4f) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OrbitPitch,
    ::testing::Values(PitchCase{"-370 is raised by a turn to -10, inside the limits", -370, 0, -10},
                      PitchCase{"400 is lowered by a turn to 40", 400, 0, 40},
                      PitchCase{"below the lowest pitch", -30, 0, -20},
                      PitchCase{"above the highest pitch", 100, 0, 80},
                      // mouse y 1 lowers the pitch by 2 * 240 * 0.02 = 9.6 degrees
                      PitchCase{"the mouse pushes it down to the limit", -15, 1, -20},
                      PitchCase{"the mouse moves it inside the limits", 30, 1, 20.4f},
                      PitchCase{"the mouse pushes it up to the limit", 75, -1, 80}));

TEST_F(CameraRigs, OrbitCirclesTheBikeAtItsDistance) {
  Load(kOrbitScene);
  // Set before the first frame, so the rig takes its starting 40 degrees and adds the mouse's 5 in
  // the same frame.
  next.mouseX = 0.5f;  // heading += 0.5 * 500 * 0.02 = 5 degrees
  Frames(1);
  auto* orbit = world->Find("Orbit")->GetComponent<ZelvoMouseOrbit>();
  EXPECT_NEAR(orbit->x, 45, 1e-3f);
  const Vector3 bike{2, 0, 4};
  const Vector3 offset = Named("Orbit").position() - bike;
  EXPECT_NEAR(offset.magnitude(), 10, 1e-4f);
  // The camera looks at the bike from its heading and pitch.
  EXPECT_NEAR(math::Dot(Named("Orbit").forward(), (bike - Named("Orbit").position()).normalized()), 1, 1e-5f);
  EXPECT_NEAR(Heading(Named("Orbit").forward()), 45, 1e-3f);
}

TEST_F(CameraRigs, OrbitFollowsOneFingerAndIgnoresTwo) {
  Load(kOrbitScene);
  Frames(1);
  auto* orbit = world->Find("Orbit")->GetComponent<ZelvoMouseOrbit>();

  // One finger moving (10, 5) pixels turns by 0.6 degrees per pixel; the mouse is not read.
  next.mouseX = 1;
  next.touches = {Touch{0, {300, 300}, {10, 5}, TouchPhase::Moved}};
  Frames(1);
  // 40 + 10 * 0.6 = 46, and below 15 - 5 * 0.6 = 12. Had the mouse been read as well, its 1 would
  // have added another 10 degrees.
  EXPECT_NEAR(orbit->x, 46, 1e-3f);
  EXPECT_NEAR(orbit->y, 12, 1e-3f);

  // Two fingers: the touches are ignored and the mouse axes steer instead.
  next.mouseX = 0.5f;
  next.touches = {Touch{0, {300, 300}, {100, 100}, TouchPhase::Moved}, Touch{1, {600, 300}, {100, 100}, TouchPhase::Moved}};
  Frames(1);
  // The mouse adds 5 to 46. A finger's 100 pixels would have added 60 degrees, and mouseY is still
  // 0, so the 12 below does not move.
  EXPECT_NEAR(orbit->x, 51, 1e-3f);
  EXPECT_NEAR(orbit->y, 12, 1e-3f);
}

TEST_F(CameraRigs, OrbitFreezesTheRotationOfABodyOnItsCamera) {
  // There is neither a bike nor installed physics here, so the freeze must come from the rig's
  // start and not depend on having a target.
  Load(R"({"objects": [{"name": "Orbit", "components": [
    {"type": "Rigidbody", "useGravity": false, "constraints": ["FreezePositionY"]}, {"type": "ZelvoMouseOrbit"}]}]})");
  Frames(1);
  const auto constraints = world->Find("Orbit")->GetComponent<Rigidbody>()->constraints;
  EXPECT_TRUE(Has(constraints, RigidbodyConstraints::FreezeRotation));
  EXPECT_TRUE(Has(constraints, RigidbodyConstraints::FreezePositionY)) << "the scene's own constraints stay";
}

TEST_F(CameraRigs, OrbitWithoutTheBikeStaysWhereItIs) {
  Load(R"({"objects": [{"name": "Orbit", "position": [1, 2, 3], "components": [{"type": "ZelvoMouseOrbit"}]}]})");
  // A mouse movement that would carry the camera round a bike, had there been one.
  next.mouseX = 1;
  Frames(5);
  EXPECT_EQ(Named("Orbit").position(), (Vector3{1, 2, 3}));
}

// Not valid JSON until Switcher fills in %B%. Chase is listed before Orbit, which makes it the
// first main camera.
constexpr const char* kTwoMainCameras = R"({"objects": [
  {"name": "Chase", "tag": "MainCamera", "components": [{"type": "Camera"}]},
  {"name": "Orbit", "tag": "MainCamera", "components": [{"type": "Camera"}]},
  {"name": "Switcher", "components": [{"type": "ZelvoCameraSwitcher", "b": %B%}]}
]})";

std::string Switcher(bool b) {
  std::string s = kTwoMainCameras;
  // The 3 is the length of the placeholder. It stands without quotes, so the result is a JSON
  // boolean and not a string.
  s.replace(s.find("%B%"), 3, b ? "true" : "false");
  return s;
}

TEST_F(CameraRigs, SwitcherTurnsOffOnlyTheFirstMainCameraWhenAsked) {
  Load(Switcher(true));
  Frames(1);
  // Both tagged cameras are collected, although just the first is turned off.
  EXPECT_EQ(world->Find("Switcher")->GetComponent<ZelvoCameraSwitcher>()->cameras.size(), 2u);
  EXPECT_FALSE(world->Find("Chase")->GetComponent<Camera>()->enabled());
  EXPECT_TRUE(world->Find("Orbit")->GetComponent<Camera>()->enabled());
}

TEST_F(CameraRigs, SwitcherLeavesTheCamerasOnWhenNotAsked) {
  Load(Switcher(false));
  Frames(1);
  EXPECT_TRUE(world->Find("Chase")->GetComponent<Camera>()->enabled());
  EXPECT_TRUE(world->Find("Orbit")->GetComponent<Camera>()->enabled());
}

TEST_F(CameraRigs, SwitcherWithoutMainCamerasDoesNothing) {
  // The camera has no MainCamera tag, so the list stays empty, and being asked to switch must
  // neither fail on a missing first entry nor turn this camera off.
  Load(R"({"objects": [{"name": "Cam", "components": [{"type": "Camera"}]},
                       {"name": "Switcher", "components": [{"type": "ZelvoCameraSwitcher", "b": true}]}]})");
  Frames(1);
  EXPECT_TRUE(world->Find("Switcher")->GetComponent<ZelvoCameraSwitcher>()->cameras.empty());
  EXPECT_TRUE(world->Find("Cam")->GetComponent<Camera>()->enabled());
}

}  // namespace
}  // namespace moto::presentation
