/*
 * Holds geometry as per-vertex arrays plus a triangle index list, and builds meshes either as
 * stock shapes or from scene JSON. The setters check their input against the current vertex count
 * and return false without changing anything when it does not fit, so vertices have to be set
 * before normals, colours, UVs or triangles. Each accepted change raises the version counter. The
 * field codec at the end picks a stock shape by name or fills a mesh from inline arrays through
 * those same setters.
 */
#include "platform/engine/mesh.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <limits>

#include <algorithm>

namespace moto {

// Vectors keep their capacity when cleared, so refilling to a similar size needs no new storage.
// Emptying the triangles also lets the next SetVertices accept any vertex count.
void Mesh::Clear() {
  vertices_.clear();
  normals_.clear();
  tangents_.clear();
  colors_.clear();
  uv_.clear();
  triangles_.clear();
  ++version_;
}

// `indices` counts single indices, three per triangle. The contents stay as they are, so the
// version is not raised.
void Mesh::Reserve(std::size_t vertices, std::size_t indices) {
  vertices_.reserve(vertices);
  normals_.reserve(vertices);
  tangents_.reserve(vertices);
  colors_.reserve(vertices);
  uv_.reserve(vertices);
  triangles_.reserve(indices);
}

namespace {

// Copies into an array that keeps its storage and grows it by doubling: a mesh refilled a little
// larger every frame (the skid marks) then stops allocating after a few frames.
template <class T>
void CopyInto(std::vector<T>& target, const std::vector<T>& source) {
  // With capacity 100 and 101 elements to copy, this reserves 200, so later refills up to 200 do
  // not allocate. The max covers a source more than twice the old capacity.
  if (target.capacity() < source.size()) target.reserve(std::max(source.size(), 2 * target.capacity()));
  target.assign(source.begin(), source.end());
}

}  // namespace

bool Mesh::SetVertices(const std::vector<Vector3>& v) {
  const int count = static_cast<int>(v.size());
  // Triangles already set must stay valid: going from 8 vertices to 4 is refused while some
  // triangle still uses index 7. To shrink a mesh, clear it or set smaller triangles first.
  if (std::any_of(triangles_.begin(), triangles_.end(), [count](int i) { return i >= count; })) return false;
  CopyInto(vertices_, v);
  // After a change of vertex count the other arrays no longer line up, so they are emptied and
  // must be set again. With an unchanged count they are kept, and moved vertices keep their old
  // normals.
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
  // An empty source is accepted and removes the attribute; otherwise there must be exactly one
  // entry per vertex.
  if (!source.empty() && source.size() != vertices_.size()) return false;
  CopyInto(target, source);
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
  // The whole list is checked before anything is copied, so one bad index leaves the previous
  // triangles in place.
  if (std::any_of(triangles.begin(), triangles.end(), [count](int i) { return i < 0 || i >= count; })) return false;
  CopyInto(triangles_, triangles);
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
    // Halving the axes makes a unit cube centred on the origin. For the first face c is (0, 0,
    // -0.5), and its corners run from (-0.5, -0.5, -0.5) to (0.5, 0.5, -0.5).
    const Vector3 c = f[0] * 0.5f, u = f[1] * 0.5f, w = f[2] * 0.5f;
    v.insert(v.end(), {c - u - w, c + u - w, c - u + w, c + u + w});
    // Corners are not shared between faces, since each face needs its own normal: 6 faces of 4
    // give 24 vertices.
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

std::shared_ptr<Mesh> Mesh::Cylinder() {
  auto mesh = std::make_shared<Mesh>();
  mesh->name = "Cylinder";
  constexpr int kSides = 24;
  std::vector<Vector3> v, n;
  std::vector<int> tri;
  // The side: a ring of quads, each vertex with its outward normal.
  for (int i = 0; i <= kSides; ++i) {
    // The loop includes i = kSides, so the ring has 25 columns and the last repeats the first
    // position. The quads can then always use the next column without wrapping the index.
    const float a = 2 * kPi * static_cast<float>(i) / kSides;
    const Vector3 out{std::cos(a), 0, std::sin(a)};
    v.insert(v.end(), {out * 0.5f + Vector3{0, -0.5f, 0}, out * 0.5f + Vector3{0, 0.5f, 0}});
    n.insert(n.end(), {out, out});
  }
  for (int i = 0; i < kSides; ++i) {
    // Column i stores its bottom vertex at 2i and its top at 2i + 1. For the last quad b is 46,
    // and its highest index, 49, is the last of the 50 side vertices.
    const int b = 2 * i;
    tri.insert(tri.end(), {b, b + 1, b + 2, b + 1, b + 3, b + 2});
  }
  // The two caps, each a fan around its centre.
  for (float y : {-0.5f, 0.5f}) {
    // The caps get their own rim vertices because their normals point along y, not outward like
    // those of the side.
    const int centre = static_cast<int>(v.size());
    const Vector3 normal{0, y > 0 ? 1.0f : -1.0f, 0};
    v.push_back({0, y, 0});
    n.push_back(normal);
    for (int i = 0; i <= kSides; ++i) {
      const float a = 2 * kPi * static_cast<float>(i) / kSides;
      v.push_back({0.5f * std::cos(a), y, 0.5f * std::sin(a)});
      n.push_back(normal);
    }
    // Rim vertex i sits at centre + 1 + i, so the last triangle ends at centre + 25, the repeated
    // closing vertex.
    for (int i = 0; i < kSides; ++i) tri.insert(tri.end(), {centre, centre + 1 + i, centre + 2 + i});
  }
  mesh->SetVertices(v);
  mesh->SetNormals(n);
  mesh->SetTriangles(tri);
  return mesh;
}

std::shared_ptr<Mesh> Mesh::Quad() {
  auto mesh = std::make_shared<Mesh>();
  mesh->name = "Quad";
  mesh->SetVertices({{-0.5f, -0.5f, 0}, {0.5f, -0.5f, 0}, {-0.5f, 0.5f, 0}, {0.5f, 0.5f, 0}});
  mesh->SetNormals(std::vector<Vector3>(4, Vector3::back()));
  mesh->SetUV({{0, 0}, {1, 0}, {0, 1}, {1, 1}});
  // Same corner order and winding as the first face of Cube(), whose normal also points back.
  mesh->SetTriangles({0, 2, 1, 2, 3, 1});
  return mesh;
}

namespace {

// Flat lists of numbers keep generated scenes compact: [x0, y0, z0, x1, ...].
template <std::size_t N>
std::vector<std::array<float, N>> FlatList(const nlohmann::json& j, const char* key, LoadContext& ctx) {
  std::vector<std::array<float, N>> out;
  auto it = j.find(key);
  // A missing key yields an empty list, which InlineMesh takes as an attribute the mesh does not
  // have.
  if (it == j.end()) return out;
  if (!it->is_array() || it->size() % N != 0)
    ctx.Fail(std::string("mesh \"") + key + "\" must be a flat list of numbers, " + std::to_string(N) + " per vertex");
  out.resize(it->size() / N);
  for (std::size_t i = 0; i < it->size(); ++i) {
    if (!(*it)[i].is_number()) ctx.Fail(std::string("mesh \"") + key + "\" holds a value that is not a number");
    // With N = 3, element 7 lands in out[2][1], the y of the third vertex.
    out[i / N][i % N] = (*it)[i].get<float>();
  }
  return out;
}

MeshRef InlineMesh(const nlohmann::json& j, LoadContext& ctx) {
  auto mesh = std::make_shared<Mesh>();
  if (auto name = j.find("name"); name != j.end() && name->is_string()) mesh->name = name->get<std::string>();
  std::vector<Vector3> vertices, normals;
  for (const auto& p : FlatList<3>(j, "vertices", ctx)) vertices.push_back({p[0], p[1], p[2]});
  for (const auto& p : FlatList<3>(j, "normals", ctx)) normals.push_back({p[0], p[1], p[2]});
  std::vector<Color> colors;
  for (const auto& p : FlatList<4>(j, "colors", ctx)) colors.push_back({p[0], p[1], p[2], p[3]});
  std::vector<int> triangles;
  if (auto t = j.find("triangles"); t != j.end()) {
    if (!t->is_array() || t->size() % 3 != 0) ctx.Fail("mesh \"triangles\" must list three vertex indices per triangle");
    for (const auto& i : *t) {
      if (!i.is_number_integer()) ctx.Fail("mesh \"triangles\" holds a value that is not a vertex index");
      // Read wide: 2^32 must not wrap to vertex 0 (nor 2^64 - 1 to -1).
      const std::int64_t index = i.is_number_unsigned() && i.get<std::uint64_t>() > std::uint64_t(INT64_MAX)
                                     ? -1 : i.get<std::int64_t>();
      // This only ensures that the index fits an int; SetTriangles compares it with the vertex
      // count later.
      if (index < 0 || index > std::numeric_limits<int>::max())
        ctx.Fail("mesh \"triangles\" names a vertex the mesh does not have");
      triangles.push_back(int(index));
    }
  }
  // The setters refuse arrays that do not fit; a file must say so rather than draw nothing.
  if (!mesh->SetVertices(vertices) || (!normals.empty() && !mesh->SetNormals(normals)) ||
      (!colors.empty() && !mesh->SetColors(colors)))
    ctx.Fail("mesh \"normals\" and \"colors\" must have one entry per vertex");
  if (!mesh->SetTriangles(triangles)) ctx.Fail("mesh \"triangles\" names a vertex the mesh does not have");
  return mesh;
}

}  // namespace

// Each load of a shape name builds a new Mesh, so two fields naming "Cube" do not share one.
void FieldCodec<MeshRef>::Load(MeshRef& f, const nlohmann::json& j, LoadContext& ctx) {
  if (j.is_null()) {
    f.reset();
    return;
  }
  if (j.is_object()) {
    f = InlineMesh(j, ctx);
    return;
  }
  if (!j.is_string()) ctx.Fail("expected a mesh name (\"Cube\", \"Quad\", \"Cylinder\"), a mesh {\"vertices\", \"triangles\"} or null");
  const std::string name = j.get<std::string>();
  if (name == "Cube")
    f = Mesh::Cube();
  else if (name == "Quad")
    f = Mesh::Quad();
  else if (name == "Cylinder")
    f = Mesh::Cylinder();
  else
    ctx.Fail("no mesh named \"" + name + "\"");
}

nlohmann::json FieldCodec<MeshRef>::Dump(const MeshRef& f) { return f ? nlohmann::json(f->name) : nlohmann::json(); }

void MeshFilter::Fields(FieldVisitor& v) { v("mesh", mesh); }

}  // namespace moto
