#include "presentation/cameras.h"

#include <algorithm>

#include "platform/engine/camera.h"
#include "platform/engine/input.h"
#include "platform/engine/world.h"
#include "platform/engine/layers.h"
#include "platform/physics/physics_world.h"
#include "platform/physics/rigidbody.h"

namespace moto::presentation {
namespace {

constexpr const char* kBikeName = "motorbike_police";

Transform* FindBike(World& world) {
  GameObject* bike = world.Find(kBikeName);
  return bike ? &bike->transform() : nullptr;
}

}  // namespace

void ZelvoSmoothFollow::Fields(FieldVisitor& v) {
  v("target", target);
  v("s", s);
  v("distance", distance);
  v("height", height);
  v("heightDamping", heightDamping);
  v("rotationDamping", rotationDamping);
}

void ZelvoSmoothFollow::LateUpdate() {
  if (!world().presented()) return;  // only the picture reads the camera's pose
  if (s) {
    Transform* bike = FindBike(world());
    if (!bike) return;  // no bike this frame: the camera stays where it is
    target = bike;
  }
  if (!target) return;

  const float wantedRotationAngle = target->eulerAngles().y;
  const float wantedHeight = target->position().y + height;
  float currentRotationAngle = transform().eulerAngles().y;
  float currentHeight = pulledIn_ ? followHeight_ : transform().position().y;

  const float dt = time().deltaTime();
  currentRotationAngle = math::LerpAngle(currentRotationAngle, wantedRotationAngle, rotationDamping * dt);
  currentHeight = math::Lerp(currentHeight, wantedHeight, heightDamping * dt);

  const Quaternion currentRotation = Quaternion::Euler(0, currentRotationAngle, 0);
  Vector3 position = target->position() - currentRotation * Vector3::forward() * distance;
  position.y = currentHeight;
  followHeight_ = currentHeight;
  pulledIn_ = KeepSightClear(position);
  transform().SetPosition(position);
  transform().LookAt(target->position());
}

bool ZelvoSmoothFollow::KeepSightClear(Vector3& position) const {
  PhysicsWorld* physics = PhysicsWorld::Find(world());
  if (!physics) return false;
  const Rigidbody* own = target->gameObject().GetComponentInParent<Rigidbody>();
  // Two lines of sight: to what the camera looks at, and to the rider above it. Only bikes
  // block; the ground and the scenery are left to the follow rule.
  float nearest = 1;  // fraction of the way from the bike to the camera that stays clear
  for (const Vector3 from : {target->position(), target->position() + Vector3::up() * kSightHeight}) {
    const Vector3 toCamera = position - from;
    const float length = toCamera.magnitude();
    if (length <= kClearance) continue;
    if (const auto hit = physics->Raycast(from, toCamera / length, length, 1u << Layers::kBike, false, own))
      nearest = std::min(nearest, (hit->distance - kClearance) / length);
  }
  if (nearest >= 1) return false;
  const Vector3 eye = target->position() + Vector3::up() * kSightHeight;
  const Vector3 toCamera = position - eye;
  position = eye + toCamera * std::max(nearest, kClearance / std::max(toCamera.magnitude(), kClearance));
  return true;
}

void ZelvoMouseOrbit::Fields(FieldVisitor& v) {
  v("target", target);
  v("distance", distance);
  v("xSpeed", xSpeed);
  v("ySpeed", ySpeed);
  v("yMinLimit", yMinLimit);
  v("yMaxLimit", yMaxLimit);
  v("x", x);
  v("y", y);
}

void ZelvoMouseOrbit::Start() {
  const Vector3 angles = transform().eulerAngles();
  x = angles.y;
  y = angles.x;
  // The orbit sets the rotation itself; a body on the camera must not turn it as well.
  if (auto* body = gameObject().GetComponent<Rigidbody>())
    body->constraints = body->constraints | RigidbodyConstraints::FreezeRotation;
}

void ZelvoMouseOrbit::LateUpdate() {
  if (!world().presented()) return;  // only the picture reads the camera's pose
  Transform* bike = FindBike(world());
  if (!bike) return;
  target = bike;

  if (input().touchCount() == 1) {
    const Vector2 d = input().GetTouch(0).deltaPosition;
    x += d.x * kTouchGain;
    y -= d.y * kTouchGain;
  } else {
    x += input().GetAxis("Mouse X") * (2 * xSpeed) * kMouseStep;
    y -= (2 * input().GetAxis("Mouse Y")) * (2 * ySpeed) * kMouseStep;
  }
  y = math::ClampAngle(y, static_cast<float>(yMinLimit), static_cast<float>(yMaxLimit));

  const Quaternion rotation = Quaternion::Euler(y, x, 0);
  transform().SetRotation(rotation);
  transform().SetPosition(rotation * Vector3(0, 0, -distance) + target->position());
}

void ZelvoCameraSwitcher::Fields(FieldVisitor& v) {
  v("cameras", cameras);
  v("b", b);
}

void ZelvoCameraSwitcher::Start() {
  cameras.clear();
  for (GameObject* o : world().FindGameObjectsWithTag("MainCamera")) cameras.emplace_back(o);
  // The list is filled even when `b` is clear; only the switching off depends on it.
  if (!b || cameras.empty() || !cameras.front()) return;
  if (auto* camera = cameras.front()->GetComponent<Camera>()) camera->SetEnabled(false);
}

}  // namespace moto::presentation
