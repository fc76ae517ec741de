/*
 * Exposes the camera's four view settings by name to scene loading and dumps.
 */
#include "platform/engine/camera.h"

namespace moto {

void Camera::Fields(FieldVisitor& v) {
  v("fieldOfView", fieldOfView);
  v("nearClipPlane", nearClipPlane);
  v("farClipPlane", farClipPlane);
  v("depth", depth);
}

}  // namespace moto
