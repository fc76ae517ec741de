#include "platform/engine/mesh.h"

#include <algorithm>

namespace moto {

void Mesh::Clear() {
  vertices_.clear();
  normals_.clear();
  tangents_.clear();
  colors_.clear();
  uv_.clear();
  triangles_.clear();
  ++version_;
}

bool Mesh::SetVertices(const std::vector<Vector3>& v) {
  const int count = static_cast<int>(v.size());
  if (std::any_of(triangles_.begin(), triangles_.end(), [count](int i) { return i >= count; })) return false;
  vertices_ = v;
  auto dropIfStale = [&](auto& a) {
    if (!a.empty() && a.size() != v.size()) a.clear();
  };
  dropIfStale(normals_);
  dropIfStale(tangents_);
  dropIfStale(colors_);
  dropIfStale(uv_);
  ++version_;
  return true;
}

template <class T>
bool Mesh::SetPerVertex(std::vector<T>& target, const std::vector<T>& source) {
  if (!source.empty() && source.size() != vertices_.size()) return false;
  target = source;
  ++version_;
  return true;
}

bool Mesh::SetNormals(const std::vector<Vector3>& n) { return SetPerVertex(normals_, n); }
bool Mesh::SetTangents(const std::vector<Vector4>& t) { return SetPerVertex(tangents_, t); }
bool Mesh::SetColors(const std::vector<Color>& c) { return SetPerVertex(colors_, c); }
bool Mesh::SetUV(const std::vector<Vector2>& uv) { return SetPerVertex(uv_, uv); }

bool Mesh::SetTriangles(const std::vector<int>& triangles) {
  if (triangles.size() % 3 != 0) return false;
  const int count = vertexCount();
  if (std::any_of(triangles.begin(), triangles.end(), [count](int i) { return i < 0 || i >= count; })) return false;
  triangles_ = triangles;
  ++version_;
  return true;
}

std::shared_ptr<Mesh> Mesh::Cube() {
  auto mesh = std::make_shared<Mesh>();
  mesh->name = "Cube";
  std::vector<Vector3> v, n;
  std::vector<Vector2> uv;
  std::vector<int> tri;
  // Each face: its outward normal and two axes spanning it, chosen so that (u x w) = normal in
  // this left-handed space and the winding is clockwise seen from outside.
  const Vector3 faces[6][3] = {
      {{0, 0, -1}, {1, 0, 0}, {0, 1, 0}}, {{0, 0, 1}, {-1, 0, 0}, {0, 1, 0}},
      {{1, 0, 0}, {0, 0, 1}, {0, 1, 0}},  {{-1, 0, 0}, {0, 0, -1}, {0, 1, 0}},
      {{0, 1, 0}, {1, 0, 0}, {0, 0, 1}},  {{0, -1, 0}, {1, 0, 0}, {0, 0, -1}},
  };
  for (const auto& f : faces) {
    const int base = static_cast<int>(v.size());
    const Vector3 c = f[0] * 0.5f, u = f[1] * 0.5f, w = f[2] * 0.5f;
    v.insert(v.end(), {c - u - w, c + u - w, c - u + w, c + u + w});
    n.insert(n.end(), 4, f[0]);
    uv.insert(uv.end(), {{0, 0}, {1, 0}, {0, 1}, {1, 1}});
    tri.insert(tri.end(), {base, base + 2, base + 1, base + 2, base + 3, base + 1});
  }
  mesh->SetVertices(v);
  mesh->SetNormals(n);
  mesh->SetUV(uv);
  mesh->SetTriangles(tri);
  return mesh;
}

std::shared_ptr<Mesh> Mesh::Quad() {
  auto mesh = std::make_shared<Mesh>();
  mesh->name = "Quad";
  mesh->SetVertices({{-0.5f, -0.5f, 0}, {0.5f, -0.5f, 0}, {-0.5f, 0.5f, 0}, {0.5f, 0.5f, 0}});
  mesh->SetNormals(std::vector<Vector3>(4, Vector3::back()));
  mesh->SetUV({{0, 0}, {1, 0}, {0, 1}, {1, 1}});
  mesh->SetTriangles({0, 2, 1, 2, 3, 1});
  return mesh;
}

void FieldCodec<MeshRef>::Load(MeshRef& f, const nlohmann::json& j, LoadContext& ctx) {
  if (j.is_null()) {
    f.reset();
    return;
  }
  if (!j.is_string()) ctx.Fail("expected a mesh name (\"Cube\", \"Quad\") or null");
  const std::string name = j.get<std::string>();
  if (name == "Cube")
    f = Mesh::Cube();
  else if (name == "Quad")
    f = Mesh::Quad();
  else
    ctx.Fail("no mesh named \"" + name + "\"");
}

nlohmann::json FieldCodec<MeshRef>::Dump(const MeshRef& f) { return f ? nlohmann::json(f->name) : nlohmann::json(); }

void MeshFilter::Fields(FieldVisitor& v) { v("mesh", mesh); }

}  // namespace moto
