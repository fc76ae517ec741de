// The rider state in the bike view's stream: two items while the throttle is applied, four when
// it is exactly 0, read back on the copy in the same order.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "bike/zelvo_torvane.h"
#include "game/registry.h"
#include "online/bike_state_stream.h"
#include "online/player_tag.h"
#include "platform/net/network_view.h"
#include "platform/net/pose_sync.h"
#include "platform/engine/registry.h"
#include "platform/engine/world.h"
#include "support/test_content.h"

namespace moto::online {
namespace {

// Writes one bike's rider state into a view stream, gives the values to a second bike's reader and
// checks what that copy holds afterwards. The early tests call the tb component directly; the
// later stream tests go through a NetworkView, so that one message carries rider items and pose
// together. Everything lives in one World with no network between the copies, so a test decides
// itself when a start or a frame runs. Messages built by hand must keep the sender's order and
// types, because the reader takes the items one after another.
struct Bike {
  bike::ZelvoTorvane* controller;
  tb* stream;
};

class RiderStream : public ::testing::Test {
 protected:
  // Runs after the three members are built, so the component types are registered after the world
  // exists but before a test creates its first object.
  RiderStream() { game::RegisterGameComponents(registry); }
  // Start is called by hand because the tests that use this helper run no frame.
  Bike Make(const char* name) {
    GameObject& o = world.CreateObject(name);
    Bike b{&o.AddComponent<bike::ZelvoTorvane>(), &o.AddComponent<tb>()};
    b.stream->Start();
    return b;
  }
  /// What the owner's copy writes, then what the other copy makes of it.
  net::ValueList Send(const Bike& from, const Bike& to) {
    net::ViewStream out;
    from.stream->OnSerializeView(out, {});
    // Copied before TakeValues hands the list to the reading stream, so the caller can still count
    // and inspect what was sent.
    net::ValueList values = out.values();
    net::ViewStream in(out.TakeValues());
    to.stream->OnSerializeView(in, {});
    return values;
  }

  /// A bike copy as the templates make it: the view carries the rider state, then the pose.
  struct ViewedCopy {
    net::NetworkView& view;
    bike::ZelvoTorvane& controller;
    net::PoseSync& pose;
  };
  ViewedCopy MakeViewedCopy() {
    GameObject& o = world.CreateObject("copy");
    auto& view = o.AddComponent<net::NetworkView>();
    // The type names are set before either component is attached, so the view has to look them up
    // later than this line.
    view.observedTypes = {"tb", "PoseSync"};
    auto& controller = o.AddComponent<bike::ZelvoTorvane>();
    o.AddComponent<tb>();
    return {view, controller, o.AddComponent<net::PoseSync>()};
  }

  // The world is built from the registry and the content, so both must stay declared above it;
  // that also makes them outlive it.
  ComponentRegistry registry;
  test::TestContent content;
  World world{registry, content.Settings()};
};

TEST_F(RiderStream, ThrottleAppliedSendsTwoItemsAndTheCopyKeepsItsWheelAngles) {
  Bike owner = Make("owner"), copy = Make("copy");
  // Values unlike the owner's 300 and 400, so that an overwritten wheel angle would show.
  copy.controller->RotationValue1 = 11;
  copy.controller->RotationValue2 = 22;
  struct Row {
    float motorInput;
    bool reversing;
  };
  // Besides plain throttle values, 1.02 shows that the input is not clamped to 1, and NaN takes
  // the two-item form because it compares unequal to 0.
  for (const Row& row : {Row{1, false}, Row{-1, true}, Row{-0.4f, false}, Row{1.02f, false},
                         Row{std::numeric_limits<float>::quiet_NaN(), false}}) {
    owner.controller->motorInput = row.motorInput;
    owner.controller->reversing = row.reversing;
    owner.controller->RotationValue1 = 300;
    owner.controller->RotationValue2 = 400;
    const net::ValueList sent = Send(owner, copy);
    ASSERT_EQ(sent.size(), 2u) << row.motorInput;
    EXPECT_EQ(net::TypeOf(sent[0]), net::TypeOf(net::Value{true}));
    EXPECT_EQ(net::TypeOf(sent[1]), net::TypeOf(net::Value{1.0f})) << "a 32-bit float";
    EXPECT_EQ(copy.controller->reversing, row.reversing);
    // NaN is not equal to itself, so an equality check would fail even when the value came through
    // intact.
    if (std::isnan(row.motorInput)) EXPECT_TRUE(std::isnan(copy.controller->motorInput));
    else EXPECT_EQ(copy.controller->motorInput, row.motorInput);
    EXPECT_EQ(copy.controller->RotationValue1, 11) << "the copy's wheels keep their own course";
    EXPECT_EQ(copy.controller->RotationValue2, 22);
  }
}

TEST_F(RiderStream, ReleasedThrottleSendsFourItemsAndTheCopysWheelsJumpToTheOwners) {
  Bike owner = Make("owner"), copy = Make("copy");
  for (float zero : {0.0f, -0.0f}) {
    owner.controller->motorInput = zero;
    owner.controller->RotationValue1 = 123.5f;
    owner.controller->RotationValue2 = -77.25f;
    // Starts at 1, so the 0 expected below can only have come from the message.
    copy.controller->motorInput = 1;
    const net::ValueList sent = Send(owner, copy);
    ASSERT_EQ(sent.size(), 4u) << "negative zero counts as 0 too";
    EXPECT_EQ(copy.controller->motorInput, 0.0f);
    EXPECT_EQ(copy.controller->RotationValue1, 123.5f);
    EXPECT_EQ(copy.controller->RotationValue2, -77.25f);
  }
}

TEST_F(RiderStream, AMessageCutShortOrOfTheWrongTypesChangesNothingOnTheCopy) {
  Bike copy = Make("copy");
  copy.controller->motorInput = 0.5f;
  copy.controller->RotationValue1 = 9;
  // The first list reads well as far as its throttle of 0, which calls for two wheel angles that
  // are not there. The second has an integer where the bool belongs, and the third ends before the
  // throttle.
  for (const net::ValueList& bad : {net::ValueList{net::Value{false}, net::Value{0.0f}},  // four items promised
                                    net::ValueList{net::Value{std::int64_t(1)}, net::Value{1.0f}},
                                    net::ValueList{net::Value{true}}}) {
    net::ViewStream in{net::ValueList(bad)};
    copy.stream->OnSerializeView(in, {});
    EXPECT_TRUE(in.failed());
    // In the first case a throttle of 0 was already read when the stream failed, so the reader may
    // not store items as it goes: it has to hold them until the last one is in.
    EXPECT_EQ(copy.controller->motorInput, 0.5f);
    EXPECT_EQ(copy.controller->RotationValue1, 9);
    EXPECT_FALSE(copy.controller->reversing);
  }
}

TEST_F(RiderStream, AMessageWhosePosePartFailsIsDroppedWholeByTheBikesView) {
  auto [view, controller, pose] = MakeViewedCopy();
  // Lets the start phase pass first, so these messages meet a copy that is already running.
  world.Frame(0.02f);
  // The pose part has a velocity only when this flag is set; a message built without regard to it
  // would have the wrong length and fail for that reason alone.
  const bool velocity = pose.synchronizeVelocity;
  auto message = [&](float motorInput, Vector3 at) {
    net::ViewStream out;
    out.SendNext(false), out.SendNext(motorInput);
    if (motorInput == 0) out.SendNext(1.0f), out.SendNext(2.0f);
    out.SendNext(at), out.SendNext(Quaternion::Euler(0, 90, 0));
    if (velocity) out.SendNext(Vector3{0, 0, 10});
    return out.TakeValues();
  };
  const Vector3 far{40, 20, 1900};
  net::ViewStream good(message(0.3f, far));
  view.Serialize(good, {});
  ASSERT_FALSE(good.failed()) << good.error();
  ASSERT_EQ(controller.motorInput, 0.3f);
  ASSERT_EQ(pose.networkPosition, far);

  // Each spoiler counts from the end of the list, where the pose lies, so the rider items at the
  // front stay readable and only the rest is wrong.
  struct Case {
    const char* name;
    std::function<void(net::ValueList&)> spoil;
  } cases[] = {
      {"the pose cut short", [](net::ValueList& v) { v.resize(v.size() - 5); }},
      {"a pose item of the wrong type", [](net::ValueList& v) { v[v.size() - 6] = net::Value{std::int64_t(7)}; }},
      {"an item more than the bike reads", [](net::ValueList& v) { v.resize(v.size() + 1), v.back() = net::Value{1.0f}; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Throttle 0.9 and the origin both differ from the 0.3 and the far position already held, so
    // taking over either half would show.
    net::ValueList values = message(0.9f, Vector3{0, 0, 0});
    c.spoil(values);
    net::ViewStream bad(std::move(values));
    // With the surplus item both parts can be read in full and the fault shows only at the end, so
    // what was read must not remain on the components until the whole message has passed.
    view.Serialize(bad, {});
    EXPECT_TRUE(bad.failed());
    EXPECT_EQ(pose.networkPosition, far) << "the copy is not sent toward the origin";
    EXPECT_EQ(controller.motorInput, 0.3f) << "nor does it take the rider items of the message";
  }
}

TEST_F(RiderStream, ACopyMadeThisFrameTakesTheFirstMessageBeforeItHasStarted) {
  // A creation and the owner's stream often arrive in one delivery: the copy reads the stream
  // before the frame's start phase has run on it, and that start must not undo what it read.
  auto [view, controller, pose] = MakeViewedCopy();
  net::ViewStream out;
  out.SendNext(true), out.SendNext(0.7f);
  const Vector3 far{40, 20, 1900};
  out.SendNext(far), out.SendNext(Quaternion::Euler(0, 90, 0));
  if (pose.synchronizeVelocity) out.SendNext(Vector3{0, 0, 10});
  net::ViewStream in(out.TakeValues());
  view.Serialize(in, {});
  ASSERT_FALSE(in.failed()) << in.error();
  EXPECT_TRUE(controller.reversing);
  EXPECT_EQ(controller.motorInput, 0.7f);
  // The first frame of this world, so the copy's start runs here, after the message was read.
  world.Frame(0.02f);
  EXPECT_EQ(pose.networkPosition, far) << "the start keeps the pose the copy was sent";
  EXPECT_TRUE(pose.received);
}

TEST_F(RiderStream, TagMarksItsObjectAsAPlayerFromItsStartOn) {
  GameObject& collider = world.CreateObject("Body");
  collider.AddComponent<tag>();
  // Adding the component leaves the tag alone; it changes only when the start phase runs in the
  // frame below.
  EXPECT_EQ(collider.tag, "Untagged");
  world.Frame(0.02f);
  EXPECT_EQ(collider.tag, "Player");
}

}  // namespace
}  // namespace moto::online
