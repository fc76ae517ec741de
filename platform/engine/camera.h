#pragma once

#include "platform/engine/component.h"
#include "platform/engine/fields.h"

namespace moto {

/// A view into the scene from its object's pose, drawn by the viewer while the component is
/// enabled. Switching a camera off is disabling this component.
class Camera : public Component {
 public:
  MOTO_COMPONENT(Camera)
  void Fields(FieldVisitor& v) override;

  float fieldOfView = 60;     ///< vertical field of view, degrees
  float nearClipPlane = 0.3f; ///< metres
  float farClipPlane = 1000;  ///< metres
  /// Cameras with a higher depth are drawn later, over the others.
  float depth = 0;
};

}  // namespace moto
