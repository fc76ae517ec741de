#pragma once

// Generated and primitive meshes as state: vertex arrays and triangles that the viewer uploads
// and draws. A mesh counts its changes so a viewer re-uploads only what changed.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/engine/color.h"
#include "platform/engine/component.h"
#include "platform/engine/fields.h"
#include "platform/engine/math.h"
#include "platform/engine/vector4.h"

namespace moto {

/// Triangles over per-vertex arrays. Every per-vertex array other than `vertices` is either
/// empty or exactly as long as `vertices`; triangle indices always name existing vertices.
/// Setters that would break this refuse the data, return false and leave the mesh as it was,
/// so a viewer never reads past an array.
class Mesh {
 public:
  std::string name;

  /// Empties every array (keeping their storage for the next fill).
  void Clear();
  /// Makes room for this many vertices (in every per-vertex array) and triangle indices, so a
  /// mesh refilled up to a known size never allocates while it is refilled.
  void Reserve(std::size_t vertices, std::size_t indices);
  /// Replaces the vertices. Refused while triangles name vertices beyond the new count, and
  /// other per-vertex arrays of another length are dropped, as their data no longer fits.
  bool SetVertices(const std::vector<Vector3>& v);
  bool SetNormals(const std::vector<Vector3>& n);
  bool SetTangents(const std::vector<Vector4>& t);
  bool SetColors(const std::vector<Color>& c);
  bool SetUV(const std::vector<Vector2>& uv);
  /// Three indices per triangle, each below the vertex count.
  bool SetTriangles(const std::vector<int>& triangles);

  const std::vector<Vector3>& vertices() const { return vertices_; }
  const std::vector<Vector3>& normals() const { return normals_; }
  const std::vector<Vector4>& tangents() const { return tangents_; }
  const std::vector<Color>& colors() const { return colors_; }
  const std::vector<Vector2>& uv() const { return uv_; }
  const std::vector<int>& triangles() const { return triangles_; }
  int vertexCount() const { return static_cast<int>(vertices_.size()); }
  /// Grows by one with every change; a viewer compares it with the version it uploaded.
  std::uint64_t version() const { return version_; }

  /// A unit cube centred on the origin (24 vertices, so each face has its own normals).
  static std::shared_ptr<Mesh> Cube();
  /// A unit square in the x-y plane facing -z (towards a camera looking along +z).
  static std::shared_ptr<Mesh> Quad();
  /// A cylinder of diameter 1 and height 1 along the y axis, centred on the origin.
  static std::shared_ptr<Mesh> Cylinder();

 private:
  template <class T>
  bool SetPerVertex(std::vector<T>& target, const std::vector<T>& source);

  std::vector<Vector3> vertices_;
  std::vector<Vector3> normals_;
  std::vector<Vector4> tangents_;
  std::vector<Color> colors_;
  std::vector<Vector2> uv_;
  std::vector<int> triangles_;
  std::uint64_t version_ = 0;
};

using MeshRef = std::shared_ptr<Mesh>;

/// Scenes name a primitive ("Cube", "Quad", "Cylinder"), give a mesh inline as
/// {"vertices": [x, y, z, ...], "triangles": [...], "normals": [...], "colors": [r, g, b, a, ...]}
/// (flat lists), or null for none.
template <>
struct FieldCodec<MeshRef> {
  static const char* Kind() { return "mesh"; }
  static void Load(MeshRef& f, const nlohmann::json& j, LoadContext& ctx);
  static nlohmann::json Dump(const MeshRef& f);
};

/// Holds the mesh that the object's renderer draws.
class MeshFilter : public Component {
 public:
  MOTO_COMPONENT(MeshFilter)
  void Fields(FieldVisitor& v) override;
  MeshRef mesh;  ///< may be shared by several filters; null draws nothing
};

}  // namespace moto
