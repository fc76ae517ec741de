#include "platform/engine/world.h"
#include "presentation/skidmarks.h"

#include <string>

#include "platform/engine/game_object.h"
#include "platform/engine/log.h"

namespace moto::presentation {

void ZelvoSkidmarks::Fields(FieldVisitor& v) {
  v("maxMarks", maxMarks, {0, kMostMarks});
  v("markWidth", markWidth);
  v("groundOffset", groundOffset);
}

void ZelvoSkidmarks::Awake() {
  if (maxMarks < 1) {
    // A ring without slots cannot hold a mark; every mark is refused rather than dividing by 0.
    log().Error(gameObject().path() + ": ZelvoSkidmarks.maxMarks is " + std::to_string(maxMarks) +
                "; it must be at least 1, so no skid marks will be drawn");
    maxMarks = 0;
  }
  skidmarks.assign(static_cast<std::size_t>(maxMarks), markSection{});
  auto* filter = gameObject().GetComponent<MeshFilter>();
  if (!filter) filter = &gameObject().AddComponent<MeshFilter>();
  if (!filter->mesh) {
    filter->mesh = std::make_shared<Mesh>();
    filter->mesh->name = "Skidmarks";
  }
  mesh_ = filter->mesh;
  // Every mark can end a segment of four vertices and six indices: room for all of them now,
  // so drawing new marks all race long allocates nothing.
  const auto most = static_cast<std::size_t>(maxMarks);
  mesh_->Reserve(4 * most, 6 * most);
  vertices_.reserve(4 * most);
  normals_.reserve(4 * most);
  tangents_.reserve(4 * most);
  colors_.reserve(4 * most);
  uvs_.reserve(4 * most);
  triangles_.reserve(6 * most);
}

void ZelvoSkidmarks::Start() {
  if (transform().position() != Vector3::zero()) transform().SetPosition(Vector3::zero());
}

int ZelvoSkidmarks::AddSkidMark(Vector3 pos, Vector3 normal, float intensity, int lastIndex) {
  if (intensity > 1) intensity = 1;
  if (intensity < 0) return -1;
  if (maxMarks < 1) return -1;
  // Only -1 ends a strip by contract; any other negative index names no slot, so it starts one.
  if (lastIndex < -1) lastIndex = -1;

  // With 1024 slots, mark 1030 lands in slot 6 and overwrites mark 6.
  markSection& curr = Slot(numMarks);
  curr.pos = pos + normal * groundOffset;
  curr.normal = normal;
  curr.intensity = intensity;
  curr.lastIndex = lastIndex;

  if (lastIndex != -1) {
    markSection& prev = Slot(lastIndex);
    // Travel along +z on level ground gives x = (-1, 0, 0), so at the default width the left edge
    // lies 0.1375 m towards -x.
    const Vector3 x = math::Cross(curr.pos - prev.pos, normal).normalized();
    const Vector3 half = x * (markWidth * 0.5f);
    curr.posl = curr.pos + half;
    curr.posr = curr.pos - half;
    curr.tangent = {x.x, x.y, x.z, 1};
    if (prev.lastIndex == -1) {
      // The strip's first section borrows the second one's edges, so its first quad has no area.
      prev.tangent = curr.tangent;
      prev.posl = curr.pos + half;
      prev.posr = curr.pos - half;
    }
  }

  const int index = numMarks;
  ++numMarks;
  updated = true;
  return index;
}

void ZelvoSkidmarks::LateUpdate() {
  // The marks themselves are kept either way; only the picture reads the mesh made from them.
  if (updated && world().presented()) UpdateSkidmarksMesh();
}

void ZelvoSkidmarks::UpdateSkidmarksMesh() {
  updated = false;
  if (!mesh_) return;
  mesh_->Clear();

  int segments = 0;
  // The numMarks bound matters: unused slots hold lastIndex 0, which would pass the test. With
  // 1030 marks in 1024 slots a predecessor must be 7 or later, which keeps quads from reaching
  // back to an overwritten mark.
  for (int i = 0; i < numMarks && i < maxMarks; ++i)
    if (IsSegmentEnd(skidmarks[static_cast<std::size_t>(i)])) ++segments;

  // Counting first lets the arrays take their final size before they are filled by index.
  const auto n4 = static_cast<std::size_t>(segments) * 4;
  vertices_.resize(n4);
  normals_.resize(n4);
  tangents_.resize(n4);
  colors_.resize(n4);
  uvs_.resize(n4);
  triangles_.resize(static_cast<std::size_t>(segments) * 6);

  std::size_t k = 0;
  for (int i = 0; i < numMarks && i < maxMarks; ++i) {
    const markSection& curr = skidmarks[static_cast<std::size_t>(i)];
    if (!IsSegmentEnd(curr)) continue;
    const markSection& prev = Slot(curr.lastIndex);
    const std::size_t v = 4 * k;
    vertices_[v] = prev.posl;
    vertices_[v + 1] = prev.posr;
    vertices_[v + 2] = curr.posl;
    vertices_[v + 3] = curr.posr;
    normals_[v] = normals_[v + 1] = prev.normal;
    normals_[v + 2] = normals_[v + 3] = curr.normal;
    tangents_[v] = tangents_[v + 1] = prev.tangent;
    tangents_[v + 2] = tangents_[v + 3] = curr.tangent;
    // The colour is black throughout and alpha carries the intensity, so darkness blends from one
    // section to the next.
    colors_[v] = colors_[v + 1] = Color{0, 0, 0, prev.intensity};
    colors_[v + 2] = colors_[v + 3] = Color{0, 0, 0, curr.intensity};
    uvs_[v] = {0, 0};
    uvs_[v + 1] = {1, 0};
    uvs_[v + 2] = {0, 1};
    uvs_[v + 3] = {1, 1};
    const int b = static_cast<int>(v);
    int* t = &triangles_[6 * k];
    // Two triangles with the same winding share the edge b + 1 to b + 2; segment 2 starts at
    // vertex 8 and gives 8, 10, 9 and 10, 11, 9.
    t[0] = b;
    t[1] = b + 2;
    t[2] = b + 1;
    t[3] = b + 2;
    t[4] = b + 3;
    t[5] = b + 1;
    ++k;
  }

  mesh_->SetVertices(vertices_);
  mesh_->SetNormals(normals_);
  mesh_->SetTangents(tangents_);
  mesh_->SetTriangles(triangles_);
  mesh_->SetColors(colors_);
  mesh_->SetUV(uvs_);
}

}  // namespace moto::presentation
