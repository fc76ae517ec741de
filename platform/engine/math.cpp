/*
 * Implements the vector, rotation and angle functions that need more than a one-line body.
 * Rotations are built from axis turns or from three perpendicular directions, and eulerAngles
 * undoes the order that Euler applies. Rotating a vector and reading Euler angles both expect a
 * unit quaternion and do not normalise it. Cosines and sines computed from products are limited to
 * 1 before acos or asin, since rounding past 1 would give NaN.
 */
#include "math.h"

#include <algorithm>

namespace moto {

Vector2 Vector2::normalized() const {
  const float m = magnitude();
  return m > 1e-5f ? Vector2{x / m, y / m} : Vector2{};
}

Vector3 Vector3::normalized() const {
  const float m = magnitude();
  // Very short vectors become exactly zero, which lets LookRotation test for a missing direction
  // by comparing with 0.
  return m > 1e-5f ? Vector3{x / m, y / m, z / m} : Vector3{};
}

// The product applies o first and then this rotation, so Euler's rightmost factor, the turn about
// z, acts first.
Quaternion Quaternion::operator*(Quaternion o) const {
  return {w * o.x + x * o.w + y * o.z - z * o.y, w * o.y + y * o.w + z * o.x - x * o.z,
          w * o.z + z * o.w + x * o.y - y * o.x, w * o.w - x * o.x - y * o.y - z * o.z};
}

Vector3 Quaternion::operator*(Vector3 v) const {
  // v' = v + 2w(u x v) + 2u x (u x v), with u the vector part.
  const Vector3 u{x, y, z};
  // For 90 degrees about up, u is (0, 0.707, 0) and w is 0.707. With v = (0, 0, 1), t is (1.414,
  // 0, 0), t * w adds (1, 0, 0) and the last cross product adds (0, 0, -1), which gives right, (1,
  // 0, 0).
  const Vector3 t = math::Cross(u, v) * 2.0f;
  return v + t * w + math::Cross(u, t);
}

Quaternion Quaternion::AngleAxis(float degrees, Vector3 axis) {
  const Vector3 n = axis.normalized();
  const float half = degrees * kDeg2Rad * 0.5f;
  const float s = std::sin(half);
  return {n.x * s, n.y * s, n.z * s, std::cos(half)};
}

Quaternion Quaternion::Euler(float ex, float ey, float ez) {
  // z first, then x, then y: q = qy * qx * qz.
  return AngleAxis(ey, Vector3::up()) * AngleAxis(ex, Vector3::right()) * AngleAxis(ez, Vector3::forward());
}

namespace {

// Quaternion from an orthonormal basis given as the images of x, y and z.
Quaternion FromBasis(Vector3 r, Vector3 u, Vector3 f) {
  const float m00 = r.x, m01 = u.x, m02 = f.x;
  const float m10 = r.y, m11 = u.y, m12 = f.y;
  const float m20 = r.z, m21 = u.z, m22 = f.z;
  // The trace equals 4w² - 1, so a positive one means w is large enough to divide by. Otherwise
  // the largest diagonal entry picks x, y or z as the divisor, because dividing by a component
  // near zero would magnify rounding. A half turn about up has the diagonal -1, 1, -1: the third
  // branch gets s = 4 and y = 1.
  const float trace = m00 + m11 + m22;
  Quaternion q;
  if (trace > 0) {
    const float s = std::sqrt(trace + 1.0f) * 2.0f;
    q = {(m21 - m12) / s, (m02 - m20) / s, (m10 - m01) / s, 0.25f * s};
  } else if (m00 > m11 && m00 > m22) {
    const float s = std::sqrt(1.0f + m00 - m11 - m22) * 2.0f;
    q = {0.25f * s, (m01 + m10) / s, (m02 + m20) / s, (m21 - m12) / s};
  } else if (m11 > m22) {
    const float s = std::sqrt(1.0f + m11 - m00 - m22) * 2.0f;
    q = {(m01 + m10) / s, 0.25f * s, (m12 + m21) / s, (m02 - m20) / s};
  } else {
    const float s = std::sqrt(1.0f + m22 - m00 - m11) * 2.0f;
    q = {(m02 + m20) / s, (m12 + m21) / s, 0.25f * s, (m10 - m01) / s};
  }
  return q;
}

// For a tiny negative angle such as -0.000001, adding 360 rounds to exactly 360, which is turned
// into 0 here.
float Wrap360(float degrees) {
  float d = math::Repeat(degrees, 360.0f);
  return d >= 360.0f ? 0.0f : d;
}

}  // namespace

Quaternion Quaternion::LookRotation(Vector3 forward, Vector3 up) {
  Vector3 f = forward.normalized();
  if (f.sqrMagnitude() == 0) return identity();
  Vector3 r = math::Cross(up, f).normalized();
  if (r.sqrMagnitude() == 0) {
    // Looking straight along `up`: any right vector perpendicular to forward will do.
    r = math::Cross(std::abs(f.x) < 0.9f ? Vector3::right() : Vector3::forward(), f);
    // Looking straight up, the line above gives (0, 0, 1) and this one turns it into (1, 0, 0),
    // the usual right.
    r = math::Cross(f, r).normalized();
  }
  // f and r are perpendicular unit vectors, so u already has length 1.
  const Vector3 u = math::Cross(f, r);
  return FromBasis(r, u, f);
}

Vector3 Quaternion::eulerAngles() const {
  // Rotation matrix entries needed for R = Ry * Rx * Rz.
  const float r02 = 2 * (x * z + w * y);
  const float r12 = 2 * (y * z - w * x);
  const float r22 = 1 - 2 * (x * x + y * y);
  const float r10 = 2 * (x * y + w * z);
  const float r11 = 1 - 2 * (x * x + z * z);
  const float r00 = 1 - 2 * (y * y + z * z);
  const float r20 = 2 * (x * z - w * y);
  const float sx = math::Clamp(-r12, -1.0f, 1.0f);
  float ex, ey, ez;
  ex = std::asin(sx);
  // The limit is a pitch of about 89.7 degrees; beyond it the entries used for heading and roll
  // are all close to zero.
  if (std::abs(sx) < 0.99999f) {
    ey = std::atan2(r02, r22);
    ez = std::atan2(r10, r11);
  } else {
    // Gimbal lock: roll folds into heading.
    ey = std::atan2(-r20, r00);
    ez = 0;
  }
  return {Wrap360(ex * kRad2Deg), Wrap360(ey * kRad2Deg), Wrap360(ez * kRad2Deg)};
}

namespace math {

float Repeat(float t, float length) { return Clamp(t - std::floor(t / length) * length, 0.0f, length); }

float DeltaAngle(float a, float b) {
  // From 10 to 350 the wrapped difference is 340, which becomes -20; from 350 to 10 it is 20 and
  // stays.
  float delta = Repeat(b - a, 360.0f);
  if (delta > 180.0f) delta -= 360.0f;
  return delta;
}

float LerpAngle(float a, float b, float t) { return a + DeltaAngle(a, b) * Clamp01(t); }

float ClampAngle(float angle, float min, float max) {
  // At most one turn is added or taken away: 370 becomes 10 before clamping.
  if (angle < -360.0f) angle += 360.0f;
  if (angle > 360.0f) angle -= 360.0f;
  return Clamp(angle, min, max);
}

float MoveTowards(float current, float target, float maxDelta) {
  // Returning the target itself prevents overshoot: from 9 towards 10 with a step of 3 the result
  // is 10.
  if (std::abs(target - current) <= maxDelta) return target;
  return current + Sign(target - current) * maxDelta;
}

float Angle(Vector3 a, Vector3 b) {
  const float denom = std::sqrt(a.sqrMagnitude() * b.sqrMagnitude());
  if (denom < 1e-15f) return 0;
  return std::acos(Clamp(Dot(a, b) / denom, -1.0f, 1.0f)) * kRad2Deg;
}

Vector3 Project(Vector3 v, Vector3 n) {
  const float sq = n.sqrMagnitude();
  if (sq < 1e-15f) return {};
  return n * (Dot(v, n) / sq);
}

float Angle(Quaternion a, Quaternion b) {
  // q and -q are the same rotation, hence the absolute value. Angles below about 0.16 degrees are
  // reported as 0.
  const float d = std::min(std::abs(a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w), 1.0f);
  return d > 0.999999f ? 0.0f : std::acos(d) * 2.0f * kRad2Deg;
}

Quaternion Slerp(Quaternion a, Quaternion b, float t) {
  t = Clamp01(t);
  float cosom = a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
  // Negating b keeps its rotation but makes the blend take the shorter arc.
  if (cosom < 0) {
    cosom = -cosom;
    b = {-b.x, -b.y, -b.z, -b.w};
  }
  float s0 = 1 - t, s1 = t;
  // For nearly equal rotations sinom approaches zero, so the plain linear weights are kept and the
  // final division by n restores unit length.
  if (cosom < 0.9995f) {
    const float omega = std::acos(cosom);
    const float sinom = std::sin(omega);
    s0 = std::sin((1 - t) * omega) / sinom;
    s1 = std::sin(t * omega) / sinom;
  }
  Quaternion q{s0 * a.x + s1 * b.x, s0 * a.y + s1 * b.y, s0 * a.z + s1 * b.z, s0 * a.w + s1 * b.w};
  const float n = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
  return {q.x / n, q.y / n, q.z / n, q.w / n};
}

}  // namespace math
}  // namespace moto
