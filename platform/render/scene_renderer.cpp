/*
 * Draws a world into an off-screen picture with OpenGL and then stretches that picture over the
 * window's viewport. Each frame prepares the target, drops the buffers of freed meshes, sorts the
 * cameras, paints the sky, and gathers the renderers once into lists of opaque items, translucent
 * items and halos, which every enabled camera then draws. Mesh buffers are cached by mesh address
 * and refilled when the mesh's version changes. The passes share OpenGL's current program, blend
 * and depth state, so their order matters, and a current context is needed from construction to
 * destruction.
 */
#include "platform/render/scene_renderer.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/engine/camera.h"
#include "platform/engine/light.h"
#include "platform/engine/material.h"
#include "platform/engine/mesh.h"
#include "platform/engine/world.h"

namespace moto::render {
namespace {

// The mvp matrix carries the change to OpenGL's axes, while model alone gives the normal and
// position in scene axes, where the fragment shader compares them with the lamps and the camera.
// The attribute locations 0, 1 and 2 are the ones Upload fills.
constexpr const char* kVertex = R"(#version 330 core
layout(location = 0) in vec3 position;
layout(location = 1) in vec3 normal;
layout(location = 2) in vec4 color;
uniform mat4 mvp;
uniform mat4 model;
out vec3 worldNormal;
out vec3 worldPos;
out vec4 vertexColor;
void main() {
  gl_Position = mvp * vec4(position, 1.0);
  worldNormal = mat3(model) * normal;
  worldPos = (model * vec4(position, 1.0)).xyz;
  vertexColor = color;
})";

// The sun and a sky ambient, then the lamps that are on, each fading to nothing at its range
// (a spot light within its cone); lit lenses ("Self-Illumin") glow whatever the light; the far
// distance fades into the haze of the horizon.
constexpr const char* kFragment = R"(#version 330 core
in vec3 worldNormal;
in vec3 worldPos;
in vec4 vertexColor;
uniform vec4 color;
uniform float emissive;
uniform vec3 sun;
uniform int lightCount;
uniform vec3 lightPos[16];
uniform vec3 lightDir[16];
uniform vec3 lightColor[16];
uniform float lightRange[16];
uniform vec2 lightCone[16];
uniform vec3 cameraPos;
uniform float fogStart;
uniform float fogEnd;
uniform vec3 fogColor;
out vec4 fragColor;
void main() {
  vec3 n = normalize(worldNormal);
  vec4 base = color * vertexColor;
  vec3 rgb;
  if (emissive > 0.5) {
    rgb = mix(base.rgb, vec3(1.0), 0.35);
  } else {
    float diffuse = max(dot(n, -sun), 0.0);
    vec3 light = vec3(0.35 + 0.65 * diffuse);
    for (int i = 0; i < lightCount; ++i) {
      vec3 toLight = lightPos[i] - worldPos;
      float d = length(toLight);
      if (d >= lightRange[i]) continue;
      vec3 l = toLight / max(d, 1e-4);
      float falloff = 1.0 - d / lightRange[i];
      falloff *= falloff;
      float cone = lightCone[i].x < -1.5 ? 1.0 : smoothstep(lightCone[i].x, lightCone[i].y, dot(-l, lightDir[i]));
      // The lamps hang low beside what they light: a surface turned away still catches some.
      float facing = 0.25 + 0.75 * abs(dot(n, l));
      light += lightColor[i] * falloff * cone * facing;
    }
    rgb = base.rgb * light;
  }
  float fog = clamp((length(worldPos - cameraPos) - fogStart) / max(fogEnd - fogStart, 1.0), 0.0, 1.0);
  fragColor = vec4(mix(rgb, fogColor, fog), base.a);
})";

// A lit lamp's halo: a soft disc facing the camera, added onto what lies behind it.
constexpr const char* kGlowVertex = R"(#version 330 core
uniform mat4 viewProjection;
uniform vec3 centre;
uniform vec3 right;
uniform vec3 up;
out vec2 uv;
const vec2 corners[6] = vec2[](vec2(-1, -1), vec2(1, -1), vec2(1, 1), vec2(-1, -1), vec2(1, 1), vec2(-1, 1));
void main() {
  uv = corners[gl_VertexID];
  gl_Position = viewProjection * vec4(centre + right * uv.x + up * uv.y, 1.0);
})";

// The halo term reaches zero at r2 = 1, inside the square's edges, so the corners, where r2 is 2,
// add practically nothing and the square's outline does not show. At the centre the result is the
// full colour plus 0.8 of white; at r2 = 0.1 that white is down to about 0.015.
constexpr const char* kGlowFragment = R"(#version 330 core
in vec2 uv;
uniform vec3 color;
out vec4 fragColor;
void main() {
  float r2 = dot(uv, uv);
  float halo = exp(-r2 * 4.0) * (1.0 - smoothstep(0.7, 1.0, r2));
  float core = exp(-r2 * 40.0);
  fragColor = vec4(color * halo + vec3(core * 0.8), 1.0);
})";

// One triangle larger than the screen, made from the vertex number without any buffer: numbers 0,
// 1 and 2 give (-1, -1), (3, -1) and (-1, 3). The height runs from 0 to 2 along it, which is 0 at
// the bottom of the screen and 1 at the top.
constexpr const char* kSkyVertex = R"(#version 330 core
out float height;
void main() {
  vec2 p = vec2((gl_VertexID << 1) & 2, gl_VertexID & 2) * 2.0 - 1.0;
  height = p.y * 0.5 + 0.5;
  gl_Position = vec4(p, 0.9999, 1.0);
})";

constexpr const char* kSkyFragment = R"(#version 330 core
in float height;
uniform vec3 top;
uniform vec3 bottom;
out vec4 fragColor;
void main() { fragColor = vec4(mix(bottom, top, clamp(height, 0.0, 1.0)), 1.0); })";

// Throws with the driver's log, cut to the buffer's 1024 bytes, when the source does not compile,
// so a returned name always stands for a compiled shader.
unsigned Compile(GLenum kind, const char* source) {
  const unsigned s = glCreateShader(kind);
  glShaderSource(s, 1, &source, nullptr);
  glCompileShader(s);
  GLint ok = 0;
  glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    char log[1024];
    glGetShaderInfoLog(s, sizeof log, nullptr, log);
    throw std::runtime_error(std::string("viewer shader does not compile: ") + log);
  }
  return s;
}

unsigned Link(const char* vertex, const char* fragment) {
  const unsigned p = glCreateProgram();
  const unsigned v = Compile(GL_VERTEX_SHADER, vertex), f = Compile(GL_FRAGMENT_SHADER, fragment);
  glAttachShader(p, v);
  glAttachShader(p, f);
  glLinkProgram(p);
  // A shader still attached is only marked for deletion here; OpenGL frees it together with the
  // program, so the destructor needs to delete programs alone.
  glDeleteShader(v);
  glDeleteShader(f);
  GLint ok = 0;
  glGetProgramiv(p, GL_LINK_STATUS, &ok);
  if (!ok) throw std::runtime_error("viewer shader program does not link");
  return p;
}

// The layout of the vertex buffer: ten packed floats, 40 bytes, with the normal at byte 12 and the
// colour at byte 24. Upload takes its stride and offsets from this type, but the component counts
// 3, 3 and 4 are written out there and have to follow a change here.
struct Vertex {
  float p[3], n[3], c[4];
};

// A lit lamp's halo: its radius and how far it sits in front of the lamp toward the camera, metres.
constexpr float kHaloRadius = 0.6f;
constexpr float kHaloLift = 0.35f;

// Goes by a part of the shader's name, so any shader whose name contains this text is drawn unlit
// and, in GatherScene, gets a halo.
bool IsEmissive(const Material& m) { return m.shader()->name().find("Self-Illumin") != std::string_view::npos; }

Color SurfaceColor(const Material& m) {
  // Water shows its horizon colour, the property its shader is tinted by; a horizon cleared to
  // nothing (as the water's own component does at start) leaves the surface its main colour.
  if (m.HasColor("_horizonColor")) {
    Color c = m.GetColor("_horizonColor");
    if (c.a <= 0) c = m.color();
    // The cap holds for the fallback colour too, so a material with this property is always below
    // full alpha and lands in the translucent list: an alpha of 1 becomes 0.8, one of 0.5 stays.
    c.a = std::min(c.a, 0.8f);
    return c;
  }
  return m.color();
}

}  // namespace

// Uniform locations are fixed once a program is linked, so they are looked up once here. A name
// the linker dropped as unused gives -1, which the glUniform calls ignore.
SceneRenderer::SceneRenderer() {
  program_ = Link(kVertex, kFragment);
  uMvp_ = glGetUniformLocation(program_, "mvp");
  uModel_ = glGetUniformLocation(program_, "model");
  uColor_ = glGetUniformLocation(program_, "color");
  uEmissive_ = glGetUniformLocation(program_, "emissive");
  uSun_ = glGetUniformLocation(program_, "sun");
  uLightCount_ = glGetUniformLocation(program_, "lightCount");
  uLightPos_ = glGetUniformLocation(program_, "lightPos");
  uLightDir_ = glGetUniformLocation(program_, "lightDir");
  uLightColor_ = glGetUniformLocation(program_, "lightColor");
  uLightRange_ = glGetUniformLocation(program_, "lightRange");
  uLightCone_ = glGetUniformLocation(program_, "lightCone");
  uCameraPos_ = glGetUniformLocation(program_, "cameraPos");
  uFogStart_ = glGetUniformLocation(program_, "fogStart");
  uFogEnd_ = glGetUniformLocation(program_, "fogEnd");
  uFogColor_ = glGetUniformLocation(program_, "fogColor");
  skyProgram_ = Link(kSkyVertex, kSkyFragment);
  uSkyTop_ = glGetUniformLocation(skyProgram_, "top");
  uSkyBottom_ = glGetUniformLocation(skyProgram_, "bottom");
  glowProgram_ = Link(kGlowVertex, kGlowFragment);
  uGlowViewProjection_ = glGetUniformLocation(glowProgram_, "viewProjection");
  uGlowCentre_ = glGetUniformLocation(glowProgram_, "centre");
  uGlowRight_ = glGetUniformLocation(glowProgram_, "right");
  uGlowUp_ = glGetUniformLocation(glowProgram_, "up");
  uGlowColor_ = glGetUniformLocation(glowProgram_, "color");
  // Stays without attributes: the sky and the halos make their corners from the vertex number, but
  // a core profile still refuses to draw with no vertex array bound.
  glGenVertexArrays(1, &skyVao_);
  // The driver's limit, to which BeginPicture lowers the quality's sample count.
  glGetIntegerv(GL_MAX_SAMPLES, &maxSamples_);
}

SceneRenderer::~SceneRenderer() {
  for (auto& [_, g] : meshes_) {
    glDeleteBuffers(1, &g.vbo);
    glDeleteBuffers(1, &g.ebo);
    glDeleteVertexArrays(1, &g.vao);
  }
  FreeTarget();
  glDeleteVertexArrays(1, &skyVao_);
  glDeleteProgram(program_);
  glDeleteProgram(skyProgram_);
  glDeleteProgram(glowProgram_);
}

// May run on a target that was never prepared or has no resolve buffers, as OpenGL's delete calls
// ignore the name 0. The reset afterwards keeps a later call from deleting the same names again.
void SceneRenderer::FreeTarget() {
  glDeleteFramebuffers(1, &target_.fbo);
  glDeleteFramebuffers(1, &target_.resolveFbo);
  glDeleteRenderbuffers(1, &target_.colour);
  glDeleteRenderbuffers(1, &target_.depth);
  glDeleteRenderbuffers(1, &target_.resolveColour);
  target_ = Target{};
}

// Rebuilds the target only when its size or sample count changes. Going from Medium to High keeps
// the same buffers, for both draw at full scale without extra samples; going to Very High makes
// new ones if the driver offers multisampling.
void SceneRenderer::PrepareTarget(int width, int height, int samples) {
  if (target_.width == width && target_.height == height && target_.samples == samples) return;
  FreeTarget();
  target_.width = width;
  target_.height = height;
  target_.samples = samples;
  // Colour and depth have to be given the same sample count, or the framebuffer is incomplete. A
  // count of 0 asks for plain storage, as the resolve buffer needs.
  auto storage = [&](unsigned rb, GLenum format, int n) {
    glBindRenderbuffer(GL_RENDERBUFFER, rb);
    if (n > 0) glRenderbufferStorageMultisample(GL_RENDERBUFFER, n, format, width, height);
    else glRenderbufferStorage(GL_RENDERBUFFER, format, width, height);
  };
  glGenFramebuffers(1, &target_.fbo);
  glGenRenderbuffers(1, &target_.colour);
  glGenRenderbuffers(1, &target_.depth);
  storage(target_.colour, GL_RGBA8, samples);
  storage(target_.depth, GL_DEPTH_COMPONENT24, samples);
  glBindFramebuffer(GL_FRAMEBUFFER, target_.fbo);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, target_.colour);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, target_.depth);
  if (samples > 0) {
    // A picture of several samples per pixel is resolved to one before it is stretched.
    glGenFramebuffers(1, &target_.resolveFbo);
    glGenRenderbuffers(1, &target_.resolveColour);
    storage(target_.resolveColour, GL_RGBA8, 0);
    glBindFramebuffer(GL_FRAMEBUFFER, target_.resolveFbo);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, target_.resolveColour);
  }
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glBindRenderbuffer(GL_RENDERBUFFER, 0);
}

// Returns the cached buffers at once while the mesh's version is the one last sent; otherwise the
// same buffer names are filled again. A change to a mesh that does not alter its version therefore
// never reaches the screen.
SceneRenderer::GpuMesh& SceneRenderer::Upload(const Mesh& mesh) {
  GpuMesh& g = meshes_[&mesh];
  if (g.version == mesh.version()) return g;
  if (!g.vao) {
    glGenVertexArrays(1, &g.vao);
    glGenBuffers(1, &g.vbo);
    glGenBuffers(1, &g.ebo);
  }
  const auto& v = mesh.vertices();
  const auto& n = mesh.normals();
  const auto& c = mesh.colors();
  std::vector<Vertex> data(v.size());
  g.translucent = false;
  for (std::size_t i = 0; i < v.size(); ++i) {
    // Normals and colours may be fewer than the vertices: the rest point up and are white, and
    // white leaves the material's colour as it is.
    const Vector3 normal = i < n.size() ? n[i] : Vector3::up();
    const Color color = i < c.size() ? c[i] : Color::white();
    // A single vertex below full alpha makes the whole mesh translucent, since blending is chosen
    // per draw call.
    g.translucent = g.translucent || color.a < 1;
    data[i] = {{v[i].x, v[i].y, v[i].z}, {normal.x, normal.y, normal.z}, {color.r, color.g, color.b, color.a}};
  }
  // The vertex array records the index buffer binding and the attribute pointers, so it has to be
  // bound before them. It is unbound at the end so that later buffer bindings do not change it.
  glBindVertexArray(g.vao);
  glBindBuffer(GL_ARRAY_BUFFER, g.vbo);
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(data.size() * sizeof(Vertex)), data.data(), GL_DYNAMIC_DRAW);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, g.ebo);
  const auto& t = mesh.triangles();
  glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(t.size() * sizeof(int)), t.data(), GL_DYNAMIC_DRAW);
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<void*>(offsetof(Vertex, p)));
  glEnableVertexAttribArray(1);
  glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<void*>(offsetof(Vertex, n)));
  glEnableVertexAttribArray(2);
  glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<void*>(offsetof(Vertex, c)));
  glBindVertexArray(0);
  g.indexCount = static_cast<int>(t.size());
  g.version = mesh.version();
  return g;
}

// Does nothing for a mesh that was never uploaded. The pointer serves only as a key and is not
// followed, so this works after the mesh itself has been freed.
void SceneRenderer::Forget(const Mesh* mesh) {
  auto it = meshes_.find(mesh);
  if (it == meshes_.end()) return;
  glDeleteBuffers(1, &it->second.vbo);
  glDeleteBuffers(1, &it->second.ebo);
  glDeleteVertexArrays(1, &it->second.vao);
  meshes_.erase(it);
  owners_.erase(mesh);
}

void SceneRenderer::DrawSky() {
  // With the depth test off, OpenGL writes no depth either, so the sky never hides the scene drawn
  // after it.
  glDisable(GL_DEPTH_TEST);
  glUseProgram(skyProgram_);
  glUniform3f(uSkyTop_, 0.33f, 0.55f, 0.86f);
  glUniform3f(uSkyBottom_, 0.80f, 0.87f, 0.95f);
  glBindVertexArray(skyVao_);
  glDrawArrays(GL_TRIANGLES, 0, 3);
  glBindVertexArray(0);
  glEnable(GL_DEPTH_TEST);
}

void SceneRenderer::Draw(World& world, const Viewport& viewport, const RenderQuality& quality, const GhostDraw* ghost) {
  drawn_ = 0;
  // Rounds to the nearest pixel and keeps at least one, so an empty viewport still gives a valid
  // target. A width of 1281 at scale 0.5 is 640.5 and becomes 641.
  const int width = std::max(1, static_cast<int>(static_cast<float>(viewport.width) * quality.resolutionScale + 0.5f));
  const int height = std::max(1, static_cast<int>(static_cast<float>(viewport.height) * quality.resolutionScale + 0.5f));
  BeginPicture(width, height, quality);
  // Has to come before the gathering: the draw lists point into the mesh cache, and a new mesh may
  // be given the address of a freed one, whose old entry must be gone by then.
  ForgetFreedMeshes();
  FindEnabledCameras(world);
  DrawSky();
  list_.clear();
  // The lists are built once, seen from the camera drawn last, and shared by all cameras. Without
  // an enabled camera they stay empty and the picture is the sky alone.
  if (!cameras_.empty()) {
    GatherScene(world, *cameras_.back(), list_);
    if (ghost && ghost->world) GatherGhost(*ghost, list_);
  }
  for (Camera* camera : cameras_) DrawThrough(world, *camera, viewport, quality, list_);
  drawn_ = static_cast<int>(list_.opaque.size() + list_.translucent.size());
  Present(width, height, viewport, quality);
}

// Leaves the off-screen target bound for the sky and all camera passes. The depth clear works only
// while depth writes are on, which is why DrawThrough turns them on again before it ends.
void SceneRenderer::BeginPicture(int width, int height, const RenderQuality& quality) {
  PrepareTarget(width, height, std::min(quality.antiAliasing, maxSamples_));
  glBindFramebuffer(GL_FRAMEBUFFER, target_.fbo);
  glViewport(0, 0, width, height);
  glClearColor(0.6f, 0.7f, 0.8f, 1);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

void SceneRenderer::ForgetFreedMeshes() {
  // A mesh freed since the last frame leaves the GPU too (skid mark meshes are remade per scene).
  gone_.clear();
  for (const auto& [mesh, owner] : owners_)
    if (owner.expired()) gone_.push_back(mesh);
  // A second pass, because Forget erases from the very map the loop above walks.
  for (const Mesh* m : gone_) Forget(m);
}

// Leaves the cameras in rising order of depth, so the highest is drawn last, over the others. The
// strict comparison keeps cameras of equal depth in the order they were found: depths 0, -1, 0
// become -1 followed by the two zeros in their old order.
void SceneRenderer::FindEnabledCameras(World& world) {
  world.FindObjectsOfType(cameras_);
  std::erase_if(cameras_, [](Camera* c) { return !c->enabled(); });
  // Insertion, not std::stable_sort, which takes a buffer from the heap; a scene has few cameras.
  for (std::size_t i = 1; i < cameras_.size(); ++i)
    for (std::size_t j = i; j > 0 && cameras_[j]->depth < cameras_[j - 1]->depth; --j)
      std::swap(cameras_[j], cameras_[j - 1]);
}

// Gives null for a renderer with nothing to draw, and callers skip it. The result is kept in the
// draw lists while further meshes are uploaded, so the cache must not move its entries when it
// grows.
SceneRenderer::GpuMesh* SceneRenderer::UploadMeshOf(MeshRenderer& r) {
  auto* filter = r.gameObject().GetComponent<MeshFilter>();
  if (!filter || !filter->mesh || filter->mesh->triangles().empty()) return nullptr;
  // Recorded so that ForgetFreedMeshes can tell when the mesh has been freed and its address may
  // be used again.
  owners_[filter->mesh.get()] = filter->mesh;
  return &Upload(*filter->mesh);
}

void SceneRenderer::GatherScene(World& world, const Camera& viewer, DrawList& list) {
  world.FindObjectsOfType(renderers_);
  for (MeshRenderer* r : renderers_) {
    if (!r->enabled()) continue;
    GpuMesh* g = UploadMeshOf(*r);
    if (!g) continue;
    const Material& m = r->sharedMaterial ? *r->sharedMaterial : r->material();
    const Transform& t = r->transform();
    DrawItem item{Trs(t.position(), t.rotation(), t.lossyScale()), g, SurfaceColor(m), IsEmissive(m)};
    (g->translucent || item.color.a < 1 ? list.translucent : list.opaque).push_back(item);
    if (item.emissive) {
      // A lamp that shines one way (the headlight) shows its halo only to those it faces.
      Color c = item.color;
      if (const Light* l = r->gameObject().GetComponentInChildren<Light>(); l && l->type == LightType::Spot) {
        const Vector3 toCamera = (viewer.transform().position() - t.position()).normalized();
        // The cosine of the angle between the beam and the direction to the camera: 1 when looking
        // straight into it, 0.5 at 60 degrees, and 0 from the side or from behind.
        const float facing = std::max(0.0f, math::Dot(l->transform().forward(), toCamera));
        c = Color{c.r * facing, c.g * facing, c.b * facing, c.a};
      }
      list.halos.push_back({t.position(), c});
    }
  }
}

void SceneRenderer::GatherGhost(const GhostDraw& ghost, DrawList& list) {
  // Paled towards white and see-through, so it reads as a ghost and never hides the rider.
  const std::string prefix = ghost.root + "/";
  for (MeshRenderer* r : ghost.world->FindObjectsOfType<MeshRenderer>()) {
    const std::string path = r->gameObject().path();
    if (!r->enabled() || (path != ghost.root && path.rfind(prefix, 0) != 0)) continue;
    GpuMesh* g = UploadMeshOf(*r);
    if (!g) continue;
    const Material& m = r->sharedMaterial ? *r->sharedMaterial : r->material();
    Color c = SurfaceColor(m);
    // Lifts each channel towards a pale blue: black becomes (0.55, 0.7, 1) and white stays white.
    // The alpha is the ghost's own, whatever the material's was.
    c = {0.55f + 0.45f * c.r, 0.7f + 0.3f * c.g, 1.0f, ghost.alpha};
    const Transform& t = r->transform();
    // Marked emissive so that the shader leaves out sun and lamps. No halo is added, as only
    // GatherScene makes those.
    list.translucent.push_back(DrawItem{Trs(t.position(), t.rotation(), t.lossyScale()), g, c, true});
  }
}

void SceneRenderer::DrawThrough(World& world, const Camera& camera, const Viewport& viewport, const RenderQuality& quality,
                                const DrawList& list) {
  // Clears depth but not colour, so each camera draws over the picture of the ones before it
  // without being hidden by their geometry.
  glClear(GL_DEPTH_BUFFER_BIT);
  const Transform& ct = camera.transform();
  const float farPlane = std::min(camera.farClipPlane, quality.drawDistance);
  // The aspect comes from the viewport, not from the reduced target, because the picture is
  // stretched to the viewport's shape in the end.
  const Mat4 viewProjection = Perspective(camera.fieldOfView, static_cast<float>(viewport.width) / static_cast<float>(std::max(viewport.height, 1)),
                                          camera.nearClipPlane, farPlane) *
                              View(ct.position(), ct.rotation());
  glUseProgram(program_);
  SetSunAndLamps(world, ct.position(), quality);
  SetHaze(ct.position(), farPlane);
  glEnable(GL_DEPTH_TEST);
  glDisable(GL_CULL_FACE);  // generated meshes do not all wind the same way
  glDisable(GL_BLEND);
  // Opaque items go first and write depth, so the translucent ones that follow are hidden behind
  // them where they should be.
  DrawItems(list.opaque, viewProjection);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  // Translucent surfaces are tested against depth but do not write it, so they cannot cut out one
  // another or the halos.
  glDepthMask(GL_FALSE);
  glEnable(GL_POLYGON_OFFSET_FILL);
  glPolygonOffset(-1, -1);  // marks lying on the road win the depth tie
  DrawItems(list.translucent, viewProjection);
  glDisable(GL_POLYGON_OFFSET_FILL);
  if (quality.glow && !list.halos.empty()) DrawHalos(list.halos, ct, viewProjection);
  glDepthMask(GL_TRUE);
  glBindVertexArray(0);
}

// Sets uniforms of the program in use, so the scene program has to be current. Directional lights
// are left out, as the sun here is a fixed direction, pointing the way its light travels.
void SceneRenderer::SetSunAndLamps(World& world, const Vector3& eye, const RenderQuality& quality) {
  const Vector3 sun = Vector3{0.4f, -1.0f, 0.3f}.normalized();
  // The lamps that are on, nearest to the camera first, as many as the quality casts.
  std::vector<Lamp>& lamps = lamps_;
  lamps.clear();
  world.FindObjectsOfType(lights_);
  for (const Light* l : lights_)
    if (l->enabled() && l->intensity > 0.01f && l->type != LightType::Directional)
      lamps.push_back({math::Distance(l->transform().position(), eye), l});
  std::sort(lamps.begin(), lamps.end(), [](const Lamp& a, const Lamp& b) { return a.distance < b.distance; });
  // The arrays below and those in the shader hold 16 entries, so the limit applies even if a level
  // asks for more. With 20 lamps lit, Low casts the 2 nearest and Ultra 16.
  const int count = std::min({static_cast<int>(lamps.size()), quality.castLights, kMaxCastLights});
  float pos[kMaxCastLights * 3] = {}, dir[kMaxCastLights * 3] = {}, colour[kMaxCastLights * 3] = {};
  float range[kMaxCastLights] = {}, cone[kMaxCastLights * 2] = {};
  for (int i = 0; i < count; ++i) {
    const Light& l = *lamps[static_cast<std::size_t>(i)].light;
    const Vector3 p = l.transform().position(), f = l.transform().forward();
    pos[i * 3] = p.x, pos[i * 3 + 1] = p.y, pos[i * 3 + 2] = p.z;
    dir[i * 3] = f.x, dir[i * 3 + 1] = f.y, dir[i * 3 + 2] = f.z;
    colour[i * 3] = l.color.r * l.intensity, colour[i * 3 + 1] = l.color.g * l.intensity, colour[i * 3 + 2] = l.color.b * l.intensity;
    range[i] = l.range;
    const float half = l.spotAngle * 0.5f * kDeg2Rad;
    // Cosines of the cone's edge and of 60 percent of it, between which the shader fades the
    // light. A spot angle of 60 degrees gives cos 30 = 0.866 and cos 18 = 0.951. No cosine reaches
    // -2, so that value tells the shader there is no cone.
    cone[i * 2] = l.type == LightType::Spot ? std::cos(half) : -2.0f;
    cone[i * 2 + 1] = l.type == LightType::Spot ? std::cos(half * 0.6f) : -2.0f;
  }
  glUniform3f(uSun_, sun.x, sun.y, sun.z);
  glUniform1i(uLightCount_, count);
  glUniform3fv(uLightPos_, kMaxCastLights, pos);
  glUniform3fv(uLightDir_, kMaxCastLights, dir);
  glUniform3fv(uLightColor_, kMaxCastLights, colour);
  glUniform1fv(uLightRange_, kMaxCastLights, range);
  glUniform2fv(uLightCone_, kMaxCastLights, cone);
}

// Haze is complete at 98 percent of the far plane, so things vanish into it before they are
// clipped: at 250 metres it starts at 137.5 and is full at 245. The colour equals the sky's bottom
// colour in DrawSky; if the two differ, distant shapes stand out against the horizon.
void SceneRenderer::SetHaze(const Vector3& eye, float farPlane) {
  const Vector3 haze{0.80f, 0.87f, 0.95f};
  glUniform3f(uCameraPos_, eye.x, eye.y, eye.z);
  glUniform1f(uFogStart_, farPlane * 0.55f);
  glUniform1f(uFogEnd_, farPlane * 0.98f);
  glUniform3f(uFogColor_, haze.x, haze.y, haze.z);
}

void SceneRenderer::DrawItems(const std::vector<DrawItem>& items, const Mat4& viewProjection) {
  for (const DrawItem& it : items) {
    const Mat4 mvp = viewProjection * it.model;
    // No transposing, as Mat4 is already column-major like OpenGL.
    glUniformMatrix4fv(uMvp_, 1, GL_FALSE, mvp.m.data());
    glUniformMatrix4fv(uModel_, 1, GL_FALSE, it.model.m.data());
    glUniform4f(uColor_, it.color.r, it.color.g, it.color.b, it.color.a);
    glUniform1f(uEmissive_, it.emissive ? 1.0f : 0.0f);
    glBindVertexArray(it.mesh->vao);
    glDrawElements(GL_TRIANGLES, it.mesh->indexCount, GL_UNSIGNED_INT, nullptr);
  }
}

// Counts on the caller having blending on and depth writes off. It changes the program and the
// blend function, which DrawThrough sets anew for the next camera.
void SceneRenderer::DrawHalos(const std::vector<Halo>& halos, const Transform& eye, const Mat4& viewProjection) {
  // Halos face the camera and sit a little toward it, so the lamp's own lens does not cut them.
  const Vector3 right = eye.rotation() * Vector3::right(), up = eye.rotation() * Vector3::up();
  glUseProgram(glowProgram_);
  // Plain addition gives the same sum in any order, so the halos need no sorting.
  glBlendFunc(GL_ONE, GL_ONE);
  glUniformMatrix4fv(uGlowViewProjection_, 1, GL_FALSE, viewProjection.m.data());
  glBindVertexArray(skyVao_);
  for (const Halo& h : halos) {
    const Vector3 toCamera = (eye.position() - h.at).normalized();
    const Vector3 c = h.at + toCamera * kHaloLift;
    glUniform3f(uGlowCentre_, c.x, c.y, c.z);
    glUniform3f(uGlowRight_, right.x * kHaloRadius, right.y * kHaloRadius, right.z * kHaloRadius);
    glUniform3f(uGlowUp_, up.x * kHaloRadius, up.y * kHaloRadius, up.z * kHaloRadius);
    glUniform3f(uGlowColor_, h.color.r, h.color.g, h.color.b);
    glDrawArrays(GL_TRIANGLES, 0, 6);
  }
}

void SceneRenderer::Present(int width, int height, const Viewport& viewport, const RenderQuality& quality) {
  // Into the window: resolved to one sample per pixel, then stretched over the viewport.
  if (target_.samples > 0) {
    glBindFramebuffer(GL_READ_FRAMEBUFFER, target_.fbo);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, target_.resolveFbo);
    glBlitFramebuffer(0, 0, width, height, 0, 0, width, height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, target_.resolveFbo);
  } else {
    glBindFramebuffer(GL_READ_FRAMEBUFFER, target_.fbo);
  }
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
  // At scale 0.5 without smoothing, each pixel of the picture becomes a block of 2 by 2 in the
  // window.
  glBlitFramebuffer(0, 0, width, height, viewport.x, viewport.y, viewport.x + viewport.width, viewport.y + viewport.height,
                    GL_COLOR_BUFFER_BIT, quality.smoothUpscale ? GL_LINEAR : GL_NEAREST);
  // Leaves the window's framebuffer bound, with depth test and blending off, for whatever is drawn
  // on top next.
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_BLEND);
}

}  // namespace moto::render
