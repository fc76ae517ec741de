#include "apps/moto/race_autopilot.h"

#include <cstdio>

#include "bike/zelvo_torvane.h"
#include "frontend/touch_steering.h"
#include "platform/engine/world.h"
#include "records/scene_names.h"

namespace moto::apps {
namespace {

GameObject* Waypoint(World& world, int n) {
  char name[16];
  std::snprintf(name, sizeof name, "l%d", n);  // no allocation: the name fits a small buffer
  return world.Find(name);
}

}  // namespace

Vector2 StickAutopilot::Deflection(float angleDegrees, float speedKmh) {
  // Steering through the stick is all or nothing beyond half a deflection, so the thumb holds
  // it over only while the waypoint is clearly off to one side.
  constexpr float kDeadBand = 2.5f;  // degrees
  float x = 0;
  if (angleDegrees > kDeadBand) x = 0.9f;
  if (angleDegrees < -kDeadBand) x = -0.9f;
  // Sharply off at speed: roll off the throttle (neutral stick) to let the bike turn in.
  const float y = (angleDegrees > 40 || angleDegrees < -40) && speedKmh > 60 ? 0.0f : 1.0f;
  return {x, y};
}

void StickAutopilot::Sample(World& world, InputState&) {
  if (!input_)
    if (GameObject* image = world.Find(scene_names::kStickObject)) input_ = image->GetComponent<frontend::kz1>();
  if (!bike_)
    if (GameObject* object = world.Find(bikeName_)) bike_ = object->GetComponent<bike::ZelvoTorvane>();
  frontend::kz1* input = input_.get();
  const bike::ZelvoTorvane* bike = bike_.get();
  if (!input || !input->stick() || !bike) return;
  frontend::kz& stick = *input->stick();

  Vector2 deflection{0, 1};
  GameObject* target = Waypoint(world, bike->nextWaypoint());
  const Vector3 position = bike->transform().position();
  if (target && math::Distance(target->transform().position(), position) < kLookAhead)
    if (GameObject* next = Waypoint(world, bike->nextWaypoint() + 1)) target = next;
  if (target) {
    Vector3 heading = bike->transform().forward();
    Vector3 toTarget = target->transform().position() - position;
    heading.y = 0;
    toTarget.y = 0;
    float angle = math::Angle(heading, toTarget);
    if (math::Cross(heading, toTarget).y < 0) angle = -angle;
    deflection = Deflection(angle, bike->Speed);
  }
  if (!stick.dragging()) stick.BeginDrag({0, 0});
  stick.Drag(deflection * stick.mMaxRadius);
}

}  // namespace moto::apps
