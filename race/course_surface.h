#pragma once

// What the viewer draws of a course: the triangles of the object's own mesh collider, copied
// into the mesh its renderer shows when the object wakes, so the road is described once.

#include "platform/engine/fields.h"

namespace moto::race {

class CourseSurface : public Component {
 public:
  MOTO_COMPONENT(CourseSurface)
  void Awake() override;
};

}  // namespace moto::race
