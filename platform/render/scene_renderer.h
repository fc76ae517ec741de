#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/engine/color.h"
#include "platform/render/gl_math.h"
#include "platform/render/render_quality.h"

namespace moto {
class World;
class Mesh;
class MeshRenderer;
class Camera;
class Light;
class Transform;
}  // namespace moto

namespace moto::render {

/// A bike of another World drawn see-through over this one's scene: a ghost rider.
struct GhostDraw {
  World* world = nullptr;
  std::string root;     ///< the object whose meshes (and its children's) are drawn
  float alpha = 0.4f;   ///< how much of the ghost shows, 0..1
};

/// A rectangle of the window in pixels, from the bottom left as OpenGL counts.
struct Viewport {
  int x = 0, y = 0, width = 1, height = 1;
};

/// Draws a World's meshes through its enabled cameras: a sky, then opaque surfaces lit by the sun
/// and by the lamps that are on, then see-through ones (skid marks, water) without depth writes,
/// then the halos of lit lamps. The picture is drawn off screen at the quality's resolution and
/// samples and stretched into the viewport. Meshes are uploaded once and again only when their
/// version changes.
class SceneRenderer {
 public:
  SceneRenderer();
  ~SceneRenderer();
  SceneRenderer(const SceneRenderer&) = delete;
  SceneRenderer& operator=(const SceneRenderer&) = delete;

  void Draw(World& world, const Viewport& viewport, const RenderQuality& quality, const GhostDraw* ghost = nullptr);
  /// Objects drawn in the last Draw, for scripted checks.
  int drawnObjects() const { return drawn_; }

 private:
  struct GpuMesh {
    unsigned vao = 0, vbo = 0, ebo = 0;
    int indexCount = 0;
    std::uint64_t version = ~0ull;
    bool translucent = false;  // some vertex colour is not opaque
  };
  struct Target {
    unsigned fbo = 0, colour = 0, depth = 0;
    unsigned resolveFbo = 0, resolveColour = 0;
    int width = 0, height = 0, samples = -1;
  };
  // What one frame draws, gathered once and drawn through every camera.
  struct DrawItem {
    Mat4 model;
    GpuMesh* mesh;
    Color color;
    bool emissive;
  };
  struct Halo {
    Vector3 at;
    Color color;
  };
  struct DrawList {
    std::vector<DrawItem> opaque, translucent;
    std::vector<Halo> halos;
    void clear() {
      opaque.clear();
      translucent.clear();
      halos.clear();
    }
  };
  struct Lamp {
    float distance;
    const Light* light;
  };

  GpuMesh& Upload(const Mesh& mesh);
  void Forget(const Mesh* mesh);
  void PrepareTarget(int width, int height, int samples);
  void FreeTarget();

  // The passes of a Draw, in their order.
  void BeginPicture(int width, int height, const RenderQuality& quality);
  void ForgetFreedMeshes();
  void FindEnabledCameras(World& world);
  void DrawSky();
  GpuMesh* UploadMeshOf(MeshRenderer& renderer);  // null for one with nothing to draw
  void GatherScene(World& world, const Camera& viewer, DrawList& list);
  void GatherGhost(const GhostDraw& ghost, DrawList& list);
  void DrawThrough(World& world, const Camera& camera, const Viewport& viewport, const RenderQuality& quality,
                   const DrawList& list);
  void SetSunAndLamps(World& world, const Vector3& eye, const RenderQuality& quality);
  void SetHaze(const Vector3& eye, float farPlane);
  void DrawItems(const std::vector<DrawItem>& items, const Mat4& viewProjection);
  void DrawHalos(const std::vector<Halo>& halos, const Transform& eye, const Mat4& viewProjection);
  void Present(int width, int height, const Viewport& viewport, const RenderQuality& quality);

  unsigned program_ = 0, skyProgram_ = 0, skyVao_ = 0, glowProgram_ = 0;
  int uMvp_ = -1, uModel_ = -1, uColor_ = -1, uEmissive_ = -1, uSun_ = -1;
  int uLightCount_ = -1, uLightPos_ = -1, uLightDir_ = -1, uLightColor_ = -1, uLightRange_ = -1, uLightCone_ = -1;
  int uCameraPos_ = -1, uFogStart_ = -1, uFogEnd_ = -1, uFogColor_ = -1;
  int uSkyTop_ = -1, uSkyBottom_ = -1;
  int uGlowViewProjection_ = -1, uGlowCentre_ = -1, uGlowRight_ = -1, uGlowUp_ = -1, uGlowColor_ = -1;
  int maxSamples_ = 0;
  Target target_;
  std::unordered_map<const Mesh*, GpuMesh> meshes_;
  std::unordered_map<const Mesh*, std::weak_ptr<Mesh>> owners_;
  int drawn_ = 0;
  // Each frame's lists, kept with their room from frame to frame: a frame allocates nothing.
  std::vector<Camera*> cameras_;
  DrawList list_;
  std::vector<MeshRenderer*> renderers_;
  std::vector<Light*> lights_;
  std::vector<Lamp> lamps_;
  std::vector<const Mesh*> gone_;
};

}  // namespace moto::render
