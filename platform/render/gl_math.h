#pragma once

// Column-major 4x4 matrices for OpenGL, and the change from the scene's left-handed axes
// (z forward) to OpenGL's right-handed eye space (z toward the viewer).

#include <array>
#include <cmath>

#include "platform/engine/math.h"

namespace moto::render {

struct Mat4 {
  std::array<float, 16> m{};  // column-major: m[col * 4 + row]
  static Mat4 Identity() {
    Mat4 r;
    r.m[0] = r.m[5] = r.m[10] = r.m[15] = 1;
    return r;
  }
  float& at(int row, int col) { return m[static_cast<std::size_t>(col * 4 + row)]; }
  float at(int row, int col) const { return m[static_cast<std::size_t>(col * 4 + row)]; }
  Mat4 operator*(const Mat4& o) const {
    Mat4 r;
    for (int c = 0; c < 4; ++c)
      for (int row = 0; row < 4; ++row) {
        float s = 0;
        for (int k = 0; k < 4; ++k) s += at(row, k) * o.at(k, c);
        r.at(row, c) = s;
      }
    return r;
  }
};

/// Model matrix of a pose: translate * rotate * scale, in scene axes.
inline Mat4 Trs(Vector3 p, Quaternion q, Vector3 s) {
  const Vector3 x = q * Vector3{s.x, 0, 0}, y = q * Vector3{0, s.y, 0}, z = q * Vector3{0, 0, s.z};
  Mat4 r = Mat4::Identity();
  r.at(0, 0) = x.x, r.at(1, 0) = x.y, r.at(2, 0) = x.z;
  r.at(0, 1) = y.x, r.at(1, 1) = y.y, r.at(2, 1) = y.z;
  r.at(0, 2) = z.x, r.at(1, 2) = z.y, r.at(2, 2) = z.z;
  r.at(0, 3) = p.x, r.at(1, 3) = p.y, r.at(2, 3) = p.z;
  return r;
}

/// From scene space to OpenGL eye space for a camera at `p` turned by `q`: the inverse of the
/// camera's pose, then z flipped, as the camera looks along its +z but OpenGL's along -z.
inline Mat4 View(Vector3 p, Quaternion q) {
  const Quaternion inv = Quaternion::Inverse(q);
  const Vector3 x = inv * Vector3::right(), y = inv * Vector3::up(), z = inv * Vector3::forward();
  const Vector3 t = inv * (Vector3{} - p);
  Mat4 r = Mat4::Identity();
  r.at(0, 0) = x.x, r.at(0, 1) = y.x, r.at(0, 2) = z.x, r.at(0, 3) = t.x;
  r.at(1, 0) = x.y, r.at(1, 1) = y.y, r.at(1, 2) = z.y, r.at(1, 3) = t.y;
  r.at(2, 0) = -x.z, r.at(2, 1) = -y.z, r.at(2, 2) = -z.z, r.at(2, 3) = -t.z;
  return r;
}

inline Mat4 Perspective(float fovYDegrees, float aspect, float nearPlane, float farPlane) {
  const float f = 1.0f / std::tan(fovYDegrees * kDeg2Rad / 2);
  Mat4 r;
  r.at(0, 0) = f / aspect;
  r.at(1, 1) = f;
  r.at(2, 2) = (farPlane + nearPlane) / (nearPlane - farPlane);
  r.at(2, 3) = 2 * farPlane * nearPlane / (nearPlane - farPlane);
  r.at(3, 2) = -1;
  return r;
}

}  // namespace moto::render
