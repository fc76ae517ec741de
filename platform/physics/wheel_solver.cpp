// The wheel model. Every physics step, before the rigid-body step, each body's wheels run through
// these phases in order:
//
//  1. Ray: from the wheel centre at full compression straight down the suspension (the wheel's
//     -up) by suspensionDistance + radius, ignoring the wheel's own body and all triggers. A miss
//     leaves the wheel in the air: no force, no ground hit, suspension fully extended.
//  2. Suspension: a spring-damper along the wheel's up axis, pushing only (never pulling):
//        F = sprungMass * g_up + spring * (targetPosition * travel - extension) - damper * extensionRate
//     [N]. The sprung-mass term carries the wheel's share of the body's weight, so at rest the body
//     sits with every suspension at targetPosition and the spring only resists moving away from
//     there. The damper is capped at the value that stops the suspension's motion in one step, so
//     a stiff damper cannot overshoot and oscillate at a 0.02 s step. F is the tyre's load.
//  3. Spin: motor torque [N m] accelerates the wheel (inertia mass * radius² / 2 [kg m²]),
//     wheelDampingRate [N m s] slows it.
//  4. Tyre and brake: a few sequential-impulse passes over the body's wheels (a small projected
//     Gauss-Seidel solve on a copy of the body's velocity), each pass working, wheel by wheel:
//       - the brake, a clutch between wheel and body that drives the spin toward 0 with at most
//         brakeTorque * dt of angular impulse per step (it stops a wheel but never reverses it);
//       - the forward tyre force, along the ground under the rolling direction, from the slip
//         velocity (ground speed under the contact minus tyre surface speed spin * radius);
//       - the sideways tyre force, across it, from the sideways sliding speed.
//     Each tyre direction follows the friction curve: up to extremumSlip the force grows in
//     proportion to the slip (slope extremumValue / extremumSlip times the load), solved
//     implicitly as a soft constraint so it is stable for any stiffness at any step; past the
//     extremum the tyre slides and gives at most the curve's value at the previous step's slip
//     (falling along the second segment to asymptoteValue) times the load.
//     Slips are the slip velocity divided by the rolling speed |v_forward|, with a floor of
//     kMinRollingSpeed so that they stay finite near standstill: forward slip (ground - tyre) /
//     rolling speed, positive under braking; sideways slip sliding speed / rolling speed (the
//     tangent of the slip angle), positive when the contact slides to the right.
//  5. Forces: suspension and tyre impulses, divided by dt, act on the body at the contact point
//     (raised by forceAppPointDistance) during the coming step. Motor and brake torques act
//     between wheel and body; their reaction on the body (it would only pitch it) is left out.
//
// Everything runs in a fixed order with fixed iteration counts and no allocation, so the same
// inputs give the same forces bit for bit.

#include <algorithm>
#include <array>
#include <cmath>

#include "platform/engine/game_object.h"
#include "platform/engine/log.h"
#include "platform/engine/world.h"
#include "platform/physics/physics_internal.h"

namespace moto {

using namespace physics_detail;

namespace {

constexpr std::size_t kMaxWheels = 8;
constexpr int kIterations = 8;
/// m/s: slips are taken over at least this rolling speed, so they stay finite at standstill.
constexpr float kMinRollingSpeed = 1.0f;

struct WheelWork {
  WheelCollider* wheel = nullptr;
  Collider* ground = nullptr;
  bool grounded = false;
  btVector3 top, up;
  btVector3 contact, normal, forward, side, rA;
  float radius = 0, travel = 0, inertia = 1;
  float load = 0;
  float rollingSpeed = kMinRollingSpeed;
  // Forward constraint: inverse effective mass (body and wheel), softness, impulse limit, impulse.
  float invMassLong = 0, gammaLong = 0, capLong = 0, impulseLong = 0;
  float invMassLat = 0, gammaLat = 0, capLat = 0, impulseLat = 0;
  float brakeCap = 0, impulseBrake = 0;
};

btVector3 VelocityAt(const btVector3& v, const btVector3& w, const btVector3& r) { return v + w.cross(r); }

float InverseMassAt(float invMass, const btVector3& linearFactor, const btMatrix3x3& invInertia, const btVector3& r,
                    const btVector3& d) {
  const btVector3 rd = r.cross(d);
  return invMass * (d * linearFactor).dot(d) + rd.dot(invInertia * rd);
}

/// Most force per unit load a tyre direction gives this step: the peak while it grips, the
/// falling part of the curve once the previous step's slip went past the extremum.
float SlidingLimit(const WheelFrictionCurve& c, float lastSlip) {
  const float s = std::fabs(lastSlip);
  return s <= c.extremumSlip ? c.extremumValue * c.stiffness : c.Evaluate(s);
}

/// Softness of a tyre direction: slip velocity per unit of impulse, from the curve's first
/// segment (force = slope * load * slip, slip = slip velocity / rolling speed).
float Softness(const WheelFrictionCurve& c, float load, float rollingSpeed, float dt) {
  const float slope = c.extremumSlip > 0 ? c.stiffness * c.extremumValue / c.extremumSlip : 0;
  const float k = slope * load;  // N per unit slip
  return k > 0 ? rollingSpeed / (k * dt) : 0;
}

/// Each wheel's share of the body's mass at rest: the smallest set of shares that adds up to the
/// mass and balances about the centre of mass (so two wheels split it by the lever rule).
void SprungMasses(const std::array<WheelWork, kMaxWheels>& ws, std::size_t n, float mass, const btTransform& com,
                  std::array<float, kMaxWheels>& out) {
  std::array<double, kMaxWheels> x{}, z{};
  double sx = 0, sz = 0, sxx = 0, szz = 0, sxz = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const btVector3 p = com.invXform(ws[i].top);
    x[i] = p.x();
    z[i] = p.z();
    sx += x[i];
    sz += z[i];
    sxx += x[i] * x[i];
    szz += z[i] * z[i];
    sxz += x[i] * z[i];
  }
  const double nn = static_cast<double>(n);
  std::array<double, kMaxWheels> m{};
  // Minimum-norm solution of  sum m = M, sum m x = 0, sum m z = 0:  m_i = a + b x_i + c z_i.
  const double det3 = nn * (sxx * szz - sxz * sxz) - sx * (sx * szz - sxz * sz) + sz * (sx * sxz - sxx * sz);
  const double scale = std::max({1e-12, nn * sxx * szz, nn * sxx, nn * szz});
  if (std::fabs(det3) > 1e-9 * scale && n >= 3) {
    // Cramer's rule on [[n, sx, sz], [sx, sxx, sxz], [sz, sxz, szz]] (a, b, c) = (M, 0, 0).
    const double a = mass * (sxx * szz - sxz * sxz) / det3;
    const double b = -mass * (sx * szz - sxz * sz) / det3;
    const double c = mass * (sx * sxz - sxx * sz) / det3;
    for (std::size_t i = 0; i < n; ++i) m[i] = a + b * x[i] + c * z[i];
  } else if (double dz = nn * szz - sz * sz; n >= 2 && dz > 1e-9 * std::max(1e-12, nn * szz)) {
    // Wheels in a line front to back (a bike): the lever rule along z.
    const double a = mass * szz / dz, c = -mass * sz / dz;
    for (std::size_t i = 0; i < n; ++i) m[i] = a + c * z[i];
  } else if (double dx = nn * sxx - sx * sx; n >= 2 && dx > 1e-9 * std::max(1e-12, nn * sxx)) {
    const double a = mass * sxx / dx, b = -mass * sx / dx;
    for (std::size_t i = 0; i < n; ++i) m[i] = a + b * x[i];
  } else {
    for (std::size_t i = 0; i < n; ++i) m[i] = mass / nn;
  }
  // A centre of mass outside the wheels would ask for negative shares; those wheels carry none.
  double total = 0;
  for (std::size_t i = 0; i < n; ++i) total += (m[i] = std::max(0.0, m[i]));
  for (std::size_t i = 0; i < n; ++i)
    out[i] = total > 0 ? static_cast<float>(m[i] * mass / total) : mass / static_cast<float>(n);
}

}  // namespace

void WheelSolver::Solve(PhysicsWorld& physics, BodyRecord& b, float dt, const btVector3& gravity) {
  btRigidBody& rb = *b.body;
  const std::size_t n = std::min(b.wheels.size(), kMaxWheels);
  if (b.wheels.size() > kMaxWheels && !b.wheels[kMaxWheels]->stepped_)
    b.rigidbody->log().Error(b.rigidbody->gameObject().path() + ": Rigidbody: more than 8 wheel colliders; the rest are ignored");
  const bool dynamic = !b.isKinematic && rb.getInvMass() > 0;
  const btTransform& com = rb.getCenterOfMassTransform();
  const btVector3 c = com.getOrigin();
  const float invMass = dynamic ? rb.getInvMass() : 0;
  const btVector3 linearFactor = rb.getLinearFactor();
  const btMatrix3x3 invInertia = dynamic ? rb.getInvInertiaTensorWorld() : btMatrix3x3(0, 0, 0, 0, 0, 0, 0, 0, 0);
  const btVector3 g = b.useGravity ? gravity : btVector3(0, 0, 0);
  // The velocity the body will have in this step before contacts: with gravity already in, the
  // tyres hold a body still on a slope instead of letting it creep a step behind.
  const btVector3 v0 = rb.getLinearVelocity();
  btVector3 v = v0 + (dynamic ? g * linearFactor * dt : btVector3(0, 0, 0));
  const btVector3 w0 = rb.getAngularVelocity();
  btVector3 w = w0;

  std::array<WheelWork, kMaxWheels> ws;
  for (std::size_t i = 0; i < n; ++i) {
    WheelWork& k = ws[i];
    k.wheel = b.wheels[i];
    const Transform& t = k.wheel->transform();
    const Quaternion q = t.rotation();
    const float s = std::fabs(t.lossyScale().y);
    k.up = ToBt(q * Vector3::up());
    k.top = ToBt(t.TransformPoint(k.wheel->center));
    k.radius = std::max(0.01f, k.wheel->radius * s);
    k.travel = std::max(0.0f, k.wheel->suspensionDistance * s);
    k.inertia = std::max(1e-3f, 0.5f * k.wheel->mass * k.radius * k.radius);
  }
  std::array<float, kMaxWheels> sprung{};
  SprungMasses(ws, n, dynamic ? 1 / rb.getInvMass() : 0, com, sprung);
  for (std::size_t i = 0; i < n; ++i) ws[i].wheel->sprungMass_ = sprung[i];

  // Phases 1 and 2: rays and suspension.
  for (std::size_t i = 0; i < n; ++i) {
    WheelWork& k = ws[i];
    WheelCollider& wc = *k.wheel;
    wc.stepped_ = true;
    const auto hit = physics.Raycast(FromBt(k.top), FromBt(-k.up), k.travel + k.radius, kAllLayers, false, b.rigidbody);
    if (!hit) {
      k.grounded = false;
      wc.grounded_ = false;
      wc.extension_ = k.travel;
      continue;
    }
    k.grounded = true;
    k.ground = hit->collider;
    const float x = hit->distance - k.radius;  // extension; below 0 the wheel is pressed past its stop
    wc.extension_ = std::clamp(x, 0.0f, k.travel);
    k.contact = ToBt(hit->point);
    k.normal = ToBt(hit->normal);
    // Rolling direction: the wheel's forward turned by the steer angle, laid onto the ground.
    const Quaternion q = wc.transform().rotation();
    const btVector3 steered = ToBt(Quaternion::AngleAxis(wc.steerAngle, q * Vector3::up()) * (q * Vector3::forward()));
    btVector3 fwd = steered - k.normal * steered.dot(k.normal);
    if (fwd.length2() < 1e-8f) fwd = k.normal.cross(ToBt(q * Vector3::right())).cross(k.normal);
    k.forward = fwd.normalized();
    k.side = k.normal.cross(k.forward);
    const float s = std::fabs(wc.transform().lossyScale().y);
    k.rA = k.contact + k.up * (wc.forceAppPointDistance * s) - c;

    // The damper sees the suspension's present motion; the step's gravity is the spring's to carry.
    const float extensionRate = VelocityAt(v0, w0, k.rA).dot(k.up);
    const float gUp = std::max(0.0f, -g.dot(k.up));
    const float invMassUp = InverseMassAt(invMass, linearFactor, invInertia, k.rA, k.up);
    const float damper = invMassUp > 0 ? std::min(wc.suspensionSpring.damper, 1 / (invMassUp * dt)) : wc.suspensionSpring.damper;
    const float rest = std::clamp(wc.suspensionSpring.targetPosition, 0.0f, 1.0f) * k.travel;
    const float force = wc.sprungMass_ * gUp + wc.suspensionSpring.spring * (rest - x) - damper * extensionRate;
    k.load = std::max(0.0f, force);
    if (dynamic) {
      const btVector3 j = k.up * (k.load * dt);
      v += j * linearFactor * invMass;
      w += invInertia * k.rA.cross(j);
    }
  }

  // Phase 3: spin, grounded or not.
  for (std::size_t i = 0; i < n; ++i) {
    WheelWork& k = ws[i];
    WheelCollider& wc = *k.wheel;
    wc.spin_ += wc.motorTorque * dt / k.inertia;
    wc.spin_ /= 1 + std::max(0.0f, wc.wheelDampingRate) * dt / k.inertia;
    k.brakeCap = std::max(0.0f, wc.brakeTorque) * dt;
    if (!k.grounded) continue;
    const float vLong = VelocityAt(v, w, k.rA).dot(k.forward);
    k.rollingSpeed = std::max(std::fabs(vLong), kMinRollingSpeed);
    k.invMassLong = InverseMassAt(invMass, linearFactor, invInertia, k.rA, k.forward) + k.radius * k.radius / k.inertia;
    k.invMassLat = InverseMassAt(invMass, linearFactor, invInertia, k.rA, k.side);
    k.gammaLong = Softness(wc.forwardFriction, k.load, k.rollingSpeed, dt);
    k.gammaLat = Softness(wc.sidewaysFriction, k.load, k.rollingSpeed, dt);
    k.capLong = k.load * dt * SlidingLimit(wc.forwardFriction, wc.lastForwardSlip_);
    k.capLat = k.load * dt * SlidingLimit(wc.sidewaysFriction, wc.lastSidewaysSlip_);
  }

  // Phase 4: brake and tyres, a fixed number of passes.
  auto brake = [](WheelWork& k) {
    if (k.brakeCap <= 0) return;
    float& spin = k.wheel->spin_;
    const float next = std::clamp(k.impulseBrake - spin * k.inertia, -k.brakeCap, k.brakeCap);
    spin += (next - k.impulseBrake) / k.inertia;
    k.impulseBrake = next;
  };
  for (int it = 0; it < kIterations; ++it) {
    for (std::size_t i = 0; i < n; ++i) {
      WheelWork& k = ws[i];
      brake(k);
      if (!k.grounded) continue;
      float& spin = k.wheel->spin_;
      // Forward: ground speed under the contact minus the tyre's surface speed.
      if (k.invMassLong + k.gammaLong > 0) {
        const float slip = VelocityAt(v, w, k.rA).dot(k.forward) - spin * k.radius;
        const float next = std::clamp(k.impulseLong - (slip + k.gammaLong * k.impulseLong) / (k.invMassLong + k.gammaLong),
                                      -k.capLong, k.capLong);
        const float d = next - k.impulseLong;
        k.impulseLong = next;
        const btVector3 j = k.forward * d;
        v += j * linearFactor * invMass;
        w += invInertia * k.rA.cross(j);
        spin -= d * k.radius / k.inertia;
      }
      if (dynamic && k.invMassLat + k.gammaLat > 0) {
        const float slide = VelocityAt(v, w, k.rA).dot(k.side);
        const float next = std::clamp(k.impulseLat - (slide + k.gammaLat * k.impulseLat) / (k.invMassLat + k.gammaLat),
                                      -k.capLat, k.capLat);
        const float d = next - k.impulseLat;
        k.impulseLat = next;
        const btVector3 j = k.side * d;
        v += j * linearFactor * invMass;
        w += invInertia * k.rA.cross(j);
      }
    }
  }

  // Phase 5: forces on the body, and what each wheel reports.
  bool driving = false;
  for (std::size_t i = 0; i < n; ++i) {
    WheelWork& k = ws[i];
    WheelCollider& wc = *k.wheel;
    brake(k);
    driving = driving || wc.motorTorque != 0;
    wc.spinAngle_ = std::fmod(wc.spinAngle_ + wc.spin_ * dt, 2 * kPi);
    if (!k.grounded) {
      wc.lastForwardSlip_ = 0;
      wc.lastSidewaysSlip_ = 0;
      continue;
    }
    if (dynamic) {
      const btVector3 force = (k.up * (k.load * dt) + k.forward * k.impulseLong + k.side * k.impulseLat) / dt;
      rb.applyForce(force, k.rA);
    }
    const btVector3 vc = VelocityAt(v, w, k.contact - c);
    wc.lastForwardSlip_ = (vc.dot(k.forward) - wc.spin_ * k.radius) / k.rollingSpeed;
    wc.lastSidewaysSlip_ = vc.dot(k.side) / k.rollingSpeed;
    WheelHit& h = wc.hit_;
    h.point = FromBt(k.contact);
    h.normal = FromBt(k.normal);
    h.forwardDir = FromBt(k.forward);
    h.sidewaysDir = FromBt(k.side);
    h.force = k.load;
    h.forwardSlip = wc.lastForwardSlip_;
    h.sidewaysSlip = wc.lastSidewaysSlip_;
    h.collider = k.ground;
    wc.grounded_ = true;
  }
  // A sleeping body ignores forces; a wheel that drives wakes it.
  if (dynamic && driving && !rb.isActive()) rb.activate(true);
}

}  // namespace moto
