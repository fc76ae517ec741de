// The race bike's course steps: water probes and the safe pose the respawn volumes return it to,
// progress over the numbered waypoints that the standings compare, and the computer rider that
// steers toward the next waypoint at full throttle.

#include "bike/zelvo_torvane.h"
#include "platform/engine/world.h"
#include "platform/physics/physics_world.h"
#include "platform/physics/wheel_collider.h"
#include "records/scene_names.h"

namespace moto::bike {
namespace {

/// The waypoint "l" followed by the number; null when the scene has none by that number.
GameObject* FindWaypoint(World& world, int number) { return world.Find(scene_names::Waypoint(number)); }

/// Side test of a waypoint: positive while the bike is still before it (waypoints face back
/// along the course), negative once past, 0 exactly on it.
float SideTest(const GameObject& waypoint, Vector3 bikePosition) {
  const Transform& t = waypoint.transform();
  return math::Dot(t.forward().normalized(), (bikePosition - t.position()).normalized());
}

}  // namespace

void ZelvoTorvane::WaterProbesAndSafePoint() {
  // Only the safe-point routine reads the probes, when it wakes; every cast before the last one
  // ahead of that read is overwritten unread. So the probes are cast only in the steps that can
  // be the last before the wake: the routine wakes in the first frame at or past its time, and
  // a frame's time runs less than two fixed steps past the start of its last fixed step.
  const double now = time().time();
  if (b && now >= safePointAt_ - 3.0 * time().fixedDeltaTime) CastWaterProbes();
  if (!b) {
    StartCoroutine(js());
    safePointAt_ = now + kSafePointSeconds;
    b = true;
  }
}

ZelvoTorvane::ProbeSight ZelvoTorvane::LookUnderProbes() {
  ProbeSight sight;
  Transform& pose = transform();
  const Vector3 above = pose.position() + pose.up() * kProbeHeight;
  const Vector3 origins[3] = {above + pose.forward() * kProbeReach, above + pose.right() * kProbeReach,
                              above - pose.right() * kProbeReach};
  if (PhysicsWorld* physics = PhysicsWorld::Find(world())) {
    for (int i = 0; i < 3; ++i)
      if (auto hit = physics->Raycast(origins[i], Vector3::down(), kProbeLength)) {
        sight.hit[i] = true;
        sight.water[i] = hit->gameObject().name == scene_names::kWater;
      }
  }
  return sight;
}

void ZelvoTorvane::CastWaterProbes() {
  const ProbeSight sight = LookUnderProbes();
  bool* flags[3] = {&b1, &b2, &b3};
  // A probe that hits nothing keeps what it saw last.
  for (int i = 0; i < 3; ++i)
    if (sight.hit[i]) *flags[i] = sight.water[i];
  probesOnGround_ = sight.hit[0] && sight.hit[1] && sight.hit[2];
}

Routine ZelvoTorvane::js() {
  co_await Seconds(kSafePointSeconds);
  // A pose is safe only on the ground: a bike past the edge of the world, where the probes find
  // nothing, or falling into a pond whose banks the probes still see, would be put back into
  // its own fall again and again.
  const bool onGround = probesOnGround_ && ((FrontWheelCollider && FrontWheelCollider->isGrounded()) ||
                                            (RearWheelCollider && RearWheelCollider->isGrounded()));
  if (!b1 && !b2 && !b3 && onGround) {
    v = transform().position();
    v1 = transform().eulerAngles();
  }
  b = false;
}

bool ZelvoTorvane::CourseProgress() {
  World& w = world();
  if (!mb || mbNumber_ != lb) {
    mb = FindWaypoint(w, lb);
    mbNumber_ = lb;
  }
  if (lb >= 2 && (!mb1 || mb1Number_ != lb - 1)) {
    mb1 = FindWaypoint(w, lb - 1);
    mb1Number_ = lb - 1;
  }
  if (!mb) return false;
  const Vector3 position = transform().position();
  distance = math::Distance(mb->transform().position(), position);
  d2 = SideTest(*mb, position);
  if (d2 < 0) lb = lb + 1;
  // Back before the previous waypoint: one down, but never below 1.
  if (mb1 && lb >= 2) {
    distance1 = math::Distance(mb1->transform().position(), position);
    d3 = SideTest(*mb1, position);
    if (d3 > 0) lb = lb - 1;
  }
  return true;
}

void ZelvoTorvane::ComputerRider() {
  // A computer-ridden bike keeps the clock running while the inputs are free.
  if (!clock_)
    if (GameObject* clockObject = world().Find(scene_names::kClockText)) clock_ = clockObject->GetComponent<records::ClockRecord>();
  if (records::ClockRecord* clock = clock_.get()) {
    clock->Resume();
    t = clock->remainingSeconds();
  }

  if (motorInput < 1) motorInput += 0.1f;

  const Transform& pose = transform();
  Vector3 heading = pose.forward();
  Vector3 toWaypoint = mb->transform().position() - pose.position();
  heading.y = 0;
  toWaypoint.y = 0;
  _targetAngleAbsolute = math::Angle(heading, toWaypoint);
  const float side = math::Cross(heading, toWaypoint).y;  // positive: the waypoint lies to the right
  isReversing = math::Dot(pose.forward().normalized(), mb->transform().forward().normalized()) < 0;
  // The rider turns to the side the waypoint lies on, ahead or behind, whichever way the bike
  // faces along the course. Picking the side by the heading against the waypoint's axis as well
  // traps a bike that has lost the course: with the waypoint behind it, the two sides swap each
  // time the heading crosses square to that axis, and the bike rides away at full throttle with
  // its waypoint straight behind it, never to come back.
  _newDirection = side < 0 ? -1 : 1;

  enum class Turn { Left, Right, Straight };
  Turn turn = Turn::Straight;
  if (_targetAngleAbsolute > 5 && distance > 10) turn = _newDirection == 1 ? Turn::Right : Turn::Left;
  switch (turn) {
    case Turn::Right:
      d = 0;
      if (d1 < 1) d1 += 0.1f;
      steerInput = d1;
      break;
    case Turn::Left:
      d1 = 0;
      if (d > -1) d -= 0.1f;
      steerInput = d;
      break;
    case Turn::Straight:
      steerInput = 0;
      d = 0;
      d1 = 0;
      break;
  }
}

}  // namespace moto::bike
