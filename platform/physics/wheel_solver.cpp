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
// Solve runs them by name (CastRays, Suspension, Spin, TyreForces, ApplyAndReport) after Gather
// has taken each wheel's scaled geometry and its share of the body's weight. The phases read a
// wheel's settings and inputs from its WheelCollider and write only its WheelState.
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

/// One wheel's working values for the step, phase by phase.
struct WheelWork {
  const WheelCollider* wheel = nullptr;  // settings and inputs, read only
  WheelState* state = nullptr;           // what the step writes and carries to the next
  Collider* ground = nullptr;
  bool grounded = false;
  btVector3 top, up;
  btVector3 contact, normal, forward, side, rA;
  float radius = 0, travel = 0, inertia = 1;
  float extension = 0;  // from the ray; below 0 the wheel is pressed past its stop
  float load = 0;
  float rollingSpeed = kMinRollingSpeed;
  // Forward constraint: inverse effective mass (body and wheel), softness, impulse limit, impulse.
  float invMassLong = 0, gammaLong = 0, capLong = 0, impulseLong = 0;
  float invMassLat = 0, gammaLat = 0, capLat = 0, impulseLat = 0;
  float brakeCap = 0, impulseBrake = 0;
};

/// The body as its wheels see it during the step: mass properties, and a copy of its velocity
/// that the wheels' impulses build up on before any of it reaches the body.
struct BodyStep {
  btRigidBody& rb;
  bool dynamic;
  const btTransform& com;
  btVector3 c;  // centre of mass
  float invMass;
  btVector3 linearFactor;
  btMatrix3x3 invInertia;
  btVector3 g;
  btVector3 v0, w0;  // at the start of the step
  btVector3 v, w;    // with the impulses so far

  void Push(const btVector3& j, const btVector3& r) {
    v += j * linearFactor * invMass;
    w += invInertia * r.cross(j);
  }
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
void SprungMasses(const WheelWork* ws, std::size_t n, float mass, const btTransform& com,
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

/// Each wheel's geometry for the step (top of the travel, up axis, radius, travel, spin
/// inertia, all scaled), and its share of the body's weight.
void Gather(const BodyRecord& b, const BodyStep& body, WheelWork* ws, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    WheelWork& k = ws[i];
    k.wheel = b.wheels[i].wheel;
    k.state = b.wheels[i].state;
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
  SprungMasses(ws, n, body.dynamic ? 1 / body.rb.getInvMass() : 0, body.com, sprung);
  for (std::size_t i = 0; i < n; ++i) ws[i].state->sprungMass = sprung[i];
}

/// Phase 1: each wheel's ray down its suspension finds the ground, the contact frame (rolling
/// direction with the steer, sideways) and where the forces act. A miss leaves it in the air.
void CastRays(PhysicsWorld& physics, const BodyRecord& b, const BodyStep& body, WheelWork* ws, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    WheelWork& k = ws[i];
    const WheelCollider& wc = *k.wheel;
    WheelState& st = *k.state;
    st.stepped = true;
    const auto hit = physics.Raycast(FromBt(k.top), FromBt(-k.up), k.travel + k.radius, kAllLayers, false, b.rigidbody);
    if (!hit) {
      k.grounded = false;
      st.grounded = false;
      st.extension = k.travel;
      continue;
    }
    k.grounded = true;
    k.ground = hit->collider;
    k.extension = hit->distance - k.radius;
    st.extension = std::clamp(k.extension, 0.0f, k.travel);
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
    k.rA = k.contact + k.up * (wc.forceAppPointDistance * s) - body.c;
  }
}

/// Phase 2: the spring-damper of each grounded wheel sets its load and pushes the body.
void Suspension(BodyStep& body, float dt, WheelWork* ws, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    WheelWork& k = ws[i];
    if (!k.grounded) continue;
    const WheelCollider& wc = *k.wheel;
    // The damper sees the suspension's present motion; the step's gravity is the spring's to carry.
    const float extensionRate = VelocityAt(body.v0, body.w0, k.rA).dot(k.up);
    const float gUp = std::max(0.0f, -body.g.dot(k.up));
    const float invMassUp = InverseMassAt(body.invMass, body.linearFactor, body.invInertia, k.rA, k.up);
    const float damper = invMassUp > 0 ? std::min(wc.suspensionSpring.damper, 1 / (invMassUp * dt)) : wc.suspensionSpring.damper;
    const float rest = std::clamp(wc.suspensionSpring.targetPosition, 0.0f, 1.0f) * k.travel;
    const float force = k.state->sprungMass * gUp + wc.suspensionSpring.spring * (rest - k.extension) - damper * extensionRate;
    k.load = std::max(0.0f, force);
    if (body.dynamic) body.Push(k.up * (k.load * dt), k.rA);
  }
}

/// Phase 3: motor torque and damping change each wheel's spin, grounded or not.
void Spin(float dt, WheelWork* ws, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    WheelWork& k = ws[i];
    const WheelCollider& wc = *k.wheel;
    float& spin = k.state->spin;
    spin += wc.motorTorque * dt / k.inertia;
    spin /= 1 + std::max(0.0f, wc.wheelDampingRate) * dt / k.inertia;
    k.brakeCap = std::max(0.0f, wc.brakeTorque) * dt;
  }
}

/// The brake: a clutch between wheel and body that drives the spin toward 0 with at most
/// brakeCap of angular impulse in the step.
void Brake(WheelWork& k) {
  if (k.brakeCap <= 0) return;
  float& spin = k.state->spin;
  const float next = std::clamp(k.impulseBrake - spin * k.inertia, -k.brakeCap, k.brakeCap);
  spin += (next - k.impulseBrake) / k.inertia;
  k.impulseBrake = next;
}

/// Phase 4: brake and tyres. First each grounded tyre's constraint (effective masses, softness
/// from the friction curve's first segment, limits from the previous step's slip), then a
/// fixed number of sequential-impulse passes over the wheels.
void TyreForces(BodyStep& body, float dt, WheelWork* ws, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    WheelWork& k = ws[i];
    if (!k.grounded) continue;
    const WheelCollider& wc = *k.wheel;
    const float vLong = VelocityAt(body.v, body.w, k.rA).dot(k.forward);
    k.rollingSpeed = std::max(std::fabs(vLong), kMinRollingSpeed);
    k.invMassLong = InverseMassAt(body.invMass, body.linearFactor, body.invInertia, k.rA, k.forward) +
                    k.radius * k.radius / k.inertia;
    k.invMassLat = InverseMassAt(body.invMass, body.linearFactor, body.invInertia, k.rA, k.side);
    k.gammaLong = Softness(wc.forwardFriction, k.load, k.rollingSpeed, dt);
    k.gammaLat = Softness(wc.sidewaysFriction, k.load, k.rollingSpeed, dt);
    k.capLong = k.load * dt * SlidingLimit(wc.forwardFriction, k.state->lastForwardSlip);
    k.capLat = k.load * dt * SlidingLimit(wc.sidewaysFriction, k.state->lastSidewaysSlip);
  }
  for (int it = 0; it < kIterations; ++it) {
    for (std::size_t i = 0; i < n; ++i) {
      WheelWork& k = ws[i];
      Brake(k);
      if (!k.grounded) continue;
      float& spin = k.state->spin;
      // Forward: ground speed under the contact minus the tyre's surface speed.
      if (k.invMassLong + k.gammaLong > 0) {
        const float slip = VelocityAt(body.v, body.w, k.rA).dot(k.forward) - spin * k.radius;
        const float next = std::clamp(k.impulseLong - (slip + k.gammaLong * k.impulseLong) / (k.invMassLong + k.gammaLong),
                                      -k.capLong, k.capLong);
        const float d = next - k.impulseLong;
        k.impulseLong = next;
        body.Push(k.forward * d, k.rA);
        spin -= d * k.radius / k.inertia;
      }
      if (body.dynamic && k.invMassLat + k.gammaLat > 0) {
        const float slide = VelocityAt(body.v, body.w, k.rA).dot(k.side);
        const float next = std::clamp(k.impulseLat - (slide + k.gammaLat * k.impulseLat) / (k.invMassLat + k.gammaLat),
                                      -k.capLat, k.capLat);
        const float d = next - k.impulseLat;
        k.impulseLat = next;
        body.Push(k.side * d, k.rA);
      }
    }
  }
}

/// Phase 5: the impulses become forces on the body for the coming step, and each wheel reports
/// its spin angle, slips and ground hit. Returns whether any wheel drives.
bool ApplyAndReport(BodyStep& body, float dt, WheelWork* ws, std::size_t n) {
  bool driving = false;
  for (std::size_t i = 0; i < n; ++i) {
    WheelWork& k = ws[i];
    const WheelCollider& wc = *k.wheel;
    WheelState& st = *k.state;
    Brake(k);
    driving = driving || wc.motorTorque != 0;
    st.spinAngle = std::fmod(st.spinAngle + st.spin * dt, 2 * kPi);
    if (!k.grounded) {
      st.lastForwardSlip = 0;
      st.lastSidewaysSlip = 0;
      continue;
    }
    if (body.dynamic) {
      const btVector3 force = (k.up * (k.load * dt) + k.forward * k.impulseLong + k.side * k.impulseLat) / dt;
      body.rb.applyForce(force, k.rA);
    }
    const btVector3 vc = VelocityAt(body.v, body.w, k.contact - body.c);
    st.lastForwardSlip = (vc.dot(k.forward) - st.spin * k.radius) / k.rollingSpeed;
    st.lastSidewaysSlip = vc.dot(k.side) / k.rollingSpeed;
    WheelHit& h = st.hit;
    h.point = FromBt(k.contact);
    h.normal = FromBt(k.normal);
    h.forwardDir = FromBt(k.forward);
    h.sidewaysDir = FromBt(k.side);
    h.force = k.load;
    h.forwardSlip = st.lastForwardSlip;
    h.sidewaysSlip = st.lastSidewaysSlip;
    h.collider = k.ground;
    st.grounded = true;
  }
  return driving;
}

}  // namespace

void WheelSolver::Solve(PhysicsWorld& physics, BodyRecord& b, float dt, const btVector3& gravity) {
  btRigidBody& rb = *b.body;
  const std::size_t n = std::min(b.wheels.size(), kMaxWheels);
  if (b.wheels.size() > kMaxWheels && !b.wheels[kMaxWheels].state->stepped)
    b.rigidbody->log().Error(b.rigidbody->gameObject().path() + ": Rigidbody: more than 8 wheel colliders; the rest are ignored");
  const bool dynamic = !b.isKinematic && rb.getInvMass() > 0;
  const btVector3 g = b.useGravity ? gravity : btVector3(0, 0, 0);
  // The velocity the body will have in this step before contacts: with gravity already in, the
  // tyres hold a body still on a slope instead of letting it creep a step behind.
  const btVector3 v0 = rb.getLinearVelocity();
  const btVector3 w0 = rb.getAngularVelocity();
  BodyStep body{rb,
                dynamic,
                rb.getCenterOfMassTransform(),
                rb.getCenterOfMassTransform().getOrigin(),
                dynamic ? rb.getInvMass() : 0,
                rb.getLinearFactor(),
                dynamic ? rb.getInvInertiaTensorWorld() : btMatrix3x3(0, 0, 0, 0, 0, 0, 0, 0, 0),
                g,
                v0,
                w0,
                v0 + (dynamic ? g * rb.getLinearFactor() * dt : btVector3(0, 0, 0)),
                w0};

  std::array<WheelWork, kMaxWheels> ws;
  Gather(b, body, ws.data(), n);
  CastRays(physics, b, body, ws.data(), n);
  Suspension(body, dt, ws.data(), n);
  Spin(dt, ws.data(), n);
  TyreForces(body, dt, ws.data(), n);
  const bool driving = ApplyAndReport(body, dt, ws.data(), n);
  // A sleeping body ignores forces; a wheel that drives wakes it.
  if (dynamic && driving && !rb.isActive()) rb.activate(true);
}

}  // namespace moto
