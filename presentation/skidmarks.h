#pragma once

#include <vector>

#include "platform/engine/component.h"
#include "platform/engine/fields.h"
#include "platform/engine/math.h"
#include "platform/engine/mesh.h"
#include "platform/engine/vector4.h"

namespace moto::presentation {

/// One cross-section of a tyre track; the ring buffer reuses it when its slot is overwritten.
struct markSection {
  Vector3 pos;          ///< centre, world: contact point lifted along the normal
  Vector3 normal;       ///< ground normal at the contact point
  Vector4 tangent;      ///< (x, y, z) unit vector across the track, w = 1
  Vector3 posl;         ///< left edge, world
  Vector3 posr;         ///< right edge, world
  float intensity = 0;  ///< darkness 0..1, the vertex alpha
  int lastIndex = 0;    ///< absolute index of the previous mark of the strip, -1 at a strip's start
};

/// The scene's tyre marks as one generated mesh. Wheels add marks during physics steps; the
/// mesh is rebuilt from the whole ring in the late phase of a frame in which marks were added.
/// Mark coordinates are world coordinates, so the manager sits at the origin.
class ZelvoSkidmarks : public Component {
 public:
  MOTO_COMPONENT(ZelvoSkidmarks)
  void Fields(FieldVisitor& v) override;
  void Awake() override;
  void Start() override;
  void LateUpdate() override;

  /// The ring is allocated whole as the manager wakes (about 300 bytes a mark with its mesh), so a
  /// file may not ask for more than this.
  static constexpr int kMostMarks = 65536;
  int maxMarks = 1024;         ///< ring buffer capacity, marks
  float markWidth = 0.275f;    ///< track width, metres
  float groundOffset = 0.02f;  ///< lift off the ground along its normal, metres
  int numMarks = 0;            ///< marks added so far; the absolute index the next one gets
  std::vector<markSection> skidmarks;  ///< absolute mark n lives in slot n % maxMarks
  bool updated = false;        ///< a mark was added since the last rebuild

  /// Adds a mark chained to `lastIndex` (this wheel's previous mark, or -1 to start a strip) and
  /// returns its absolute index, or -1 when the intensity is negative and nothing was added.
  /// Constant time and no allocation: it runs for every slipping wheel in every physics step.
  int AddSkidMark(Vector3 pos, Vector3 normal, float intensity, int lastIndex);

  /// The mesh the marks are drawn with (the mesh filter's).
  const Mesh* mesh() const { return mesh_.get(); }
  /// Rebuilds the mesh from the ring now (the late phase calls it when `updated` is set).
  void UpdateSkidmarksMesh();

 private:
  markSection& Slot(int absoluteIndex) { return skidmarks[static_cast<std::size_t>(absoluteIndex % maxMarks)]; }
  /// A slot whose mark ends a segment still fully stored.
  bool IsSegmentEnd(const markSection& s) const { return s.lastIndex != -1 && s.lastIndex > numMarks - maxMarks; }

  MeshRef mesh_;
  // Arrays of the last rebuild, kept so that a rebuild of a ring of the same size reuses them.
  std::vector<Vector3> vertices_;
  std::vector<Vector3> normals_;
  std::vector<Vector4> tangents_;
  std::vector<Color> colors_;
  std::vector<Vector2> uvs_;
  std::vector<int> triangles_;
};

}  // namespace moto::presentation
