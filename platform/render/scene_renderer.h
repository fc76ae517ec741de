#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>

#include "platform/render/gl_math.h"

namespace moto {
class World;
class Mesh;
class Camera;
}  // namespace moto

namespace moto::render {

/// A bike of another World drawn see-through over this one's scene: a ghost rider.
struct GhostDraw {
  World* world = nullptr;
  std::string root;     ///< the object whose meshes (and its children's) are drawn
  float alpha = 0.4f;   ///< how much of the ghost shows, 0..1
};

/// Draws a World's meshes through its enabled cameras: a sky, then opaque surfaces, then
/// see-through ones (skid marks, water) without depth writes. Meshes are uploaded once and again
/// only when their version changes.
class SceneRenderer {
 public:
  SceneRenderer();
  ~SceneRenderer();
  SceneRenderer(const SceneRenderer&) = delete;
  SceneRenderer& operator=(const SceneRenderer&) = delete;

  void Draw(World& world, int width, int height, const GhostDraw* ghost = nullptr);
  /// Objects drawn in the last Draw, for scripted checks.
  int drawnObjects() const { return drawn_; }

 private:
  struct GpuMesh {
    unsigned vao = 0, vbo = 0, ebo = 0;
    int indexCount = 0;
    std::uint64_t version = ~0ull;
    bool translucent = false;  // some vertex colour is not opaque
  };
  GpuMesh& Upload(const Mesh& mesh);
  void DrawSky(const Camera* camera);
  void Forget(const Mesh* mesh);

  unsigned program_ = 0, skyProgram_ = 0, skyVao_ = 0;
  int uMvp_ = -1, uModel_ = -1, uColor_ = -1, uEmissive_ = -1, uSun_ = -1;
  int uSkyTop_ = -1, uSkyBottom_ = -1;
  std::unordered_map<const Mesh*, GpuMesh> meshes_;
  std::unordered_map<const Mesh*, std::weak_ptr<Mesh>> owners_;
  int drawn_ = 0;
};

}  // namespace moto::render
