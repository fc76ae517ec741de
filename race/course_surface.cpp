#include "race/course_surface.h"

#include <memory>
#include <vector>

#include "platform/engine/game_object.h"
#include "platform/engine/mesh.h"
#include "platform/physics/collider.h"

namespace moto::race {

void CourseSurface::Awake() {
  const auto* shape = gameObject().GetComponent<MeshCollider>();
  auto* filter = gameObject().GetComponent<MeshFilter>();
  if (!shape || !filter) return;
  auto mesh = std::make_shared<Mesh>();
  mesh->name = gameObject().name;
  if (!mesh->SetVertices(shape->vertices) || !mesh->SetTriangles(shape->triangles)) return;
  // Each vertex takes the normal of the last triangle that names it: the surfaces are smooth
  // strips and grids, so that is as good as averaging for the light.
  std::vector<Vector3> normals(shape->vertices.size(), Vector3::up());
  const auto& v = shape->vertices;
  const auto& t = shape->triangles;
  for (std::size_t i = 0; i + 2 < t.size(); i += 3) {
    const Vector3 a = v[static_cast<std::size_t>(t[i])], b = v[static_cast<std::size_t>(t[i + 1])],
                  c = v[static_cast<std::size_t>(t[i + 2])];
    Vector3 n = math::Cross(b - a, c - a).normalized();
    if (n.y < 0) n = -n;  // the ground faces up whichever way its triangles wind
    for (int k = 0; k < 3; ++k) normals[static_cast<std::size_t>(t[i + k])] = n;
  }
  mesh->SetNormals(normals);
  filter->mesh = std::move(mesh);
}

}  // namespace moto::race
