#include "platform/render/scene_renderer.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/engine/camera.h"
#include "platform/engine/material.h"
#include "platform/engine/mesh.h"
#include "platform/engine/world.h"

namespace moto::render {
namespace {

constexpr const char* kVertex = R"(#version 330 core
layout(location = 0) in vec3 position;
layout(location = 1) in vec3 normal;
layout(location = 2) in vec4 color;
uniform mat4 mvp;
uniform mat4 model;
out vec3 worldNormal;
out vec4 vertexColor;
void main() {
  gl_Position = mvp * vec4(position, 1.0);
  worldNormal = mat3(model) * normal;
  vertexColor = color;
})";

// One light from the sun and a sky ambient; lit lamps ("Self-Illumin") glow whatever the sun.
constexpr const char* kFragment = R"(#version 330 core
in vec3 worldNormal;
in vec4 vertexColor;
uniform vec4 color;
uniform float emissive;
uniform vec3 sun;
out vec4 fragColor;
void main() {
  vec3 n = normalize(worldNormal);
  float diffuse = max(dot(n, -sun), 0.0);
  float light = mix(0.35 + 0.65 * diffuse, 1.0, emissive);
  vec4 base = color * vertexColor;
  fragColor = vec4(base.rgb * light, base.a);
})";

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
  glDeleteShader(v);
  glDeleteShader(f);
  GLint ok = 0;
  glGetProgramiv(p, GL_LINK_STATUS, &ok);
  if (!ok) throw std::runtime_error("viewer shader program does not link");
  return p;
}

struct Vertex {
  float p[3], n[3], c[4];
};

bool IsEmissive(const Material& m) { return m.shader()->name().find("Self-Illumin") != std::string_view::npos; }

Color SurfaceColor(const Material& m) {
  // Water shows its horizon colour, the property its shader is tinted by; a horizon cleared to
  // nothing (as the water's own component does at start) leaves the surface its main colour.
  if (m.HasColor("_horizonColor")) {
    Color c = m.GetColor("_horizonColor");
    if (c.a <= 0) c = m.color();
    c.a = std::min(c.a, 0.8f);
    return c;
  }
  return m.color();
}

}  // namespace

SceneRenderer::SceneRenderer() {
  program_ = Link(kVertex, kFragment);
  uMvp_ = glGetUniformLocation(program_, "mvp");
  uModel_ = glGetUniformLocation(program_, "model");
  uColor_ = glGetUniformLocation(program_, "color");
  uEmissive_ = glGetUniformLocation(program_, "emissive");
  uSun_ = glGetUniformLocation(program_, "sun");
  skyProgram_ = Link(kSkyVertex, kSkyFragment);
  uSkyTop_ = glGetUniformLocation(skyProgram_, "top");
  uSkyBottom_ = glGetUniformLocation(skyProgram_, "bottom");
  glGenVertexArrays(1, &skyVao_);
}

SceneRenderer::~SceneRenderer() {
  for (auto& [_, g] : meshes_) {
    glDeleteBuffers(1, &g.vbo);
    glDeleteBuffers(1, &g.ebo);
    glDeleteVertexArrays(1, &g.vao);
  }
  glDeleteVertexArrays(1, &skyVao_);
  glDeleteProgram(program_);
  glDeleteProgram(skyProgram_);
}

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
    const Vector3 normal = i < n.size() ? n[i] : Vector3::up();
    const Color color = i < c.size() ? c[i] : Color::white();
    g.translucent = g.translucent || color.a < 1;
    data[i] = {{v[i].x, v[i].y, v[i].z}, {normal.x, normal.y, normal.z}, {color.r, color.g, color.b, color.a}};
  }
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

void SceneRenderer::Forget(const Mesh* mesh) {
  auto it = meshes_.find(mesh);
  if (it == meshes_.end()) return;
  glDeleteBuffers(1, &it->second.vbo);
  glDeleteBuffers(1, &it->second.ebo);
  glDeleteVertexArrays(1, &it->second.vao);
  meshes_.erase(it);
  owners_.erase(mesh);
}

void SceneRenderer::DrawSky(const Camera*) {
  glDisable(GL_DEPTH_TEST);
  glUseProgram(skyProgram_);
  glUniform3f(uSkyTop_, 0.33f, 0.55f, 0.86f);
  glUniform3f(uSkyBottom_, 0.80f, 0.87f, 0.95f);
  glBindVertexArray(skyVao_);
  glDrawArrays(GL_TRIANGLES, 0, 3);
  glBindVertexArray(0);
  glEnable(GL_DEPTH_TEST);
}

void SceneRenderer::Draw(World& world, int width, int height, const GhostDraw* ghost) {
  glViewport(0, 0, width, height);
  glClearColor(0.6f, 0.7f, 0.8f, 1);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  drawn_ = 0;

  // A mesh freed since the last frame leaves the GPU too (skid mark meshes are remade per scene).
  std::vector<const Mesh*> gone;
  for (const auto& [mesh, owner] : owners_)
    if (owner.expired()) gone.push_back(mesh);
  for (const Mesh* m : gone) Forget(m);

  std::vector<Camera*> cameras = world.FindObjectsOfType<Camera>();
  std::erase_if(cameras, [](Camera* c) { return !c->enabled(); });
  std::stable_sort(cameras.begin(), cameras.end(), [](Camera* a, Camera* b) { return a->depth < b->depth; });
  DrawSky(cameras.empty() ? nullptr : cameras.front());
  if (cameras.empty()) return;

  struct Item {
    Mat4 model;
    GpuMesh* mesh;
    Color color;
    bool emissive;
  };
  std::vector<Item> opaque, translucent;
  for (MeshRenderer* r : world.FindObjectsOfType<MeshRenderer>()) {
    if (!r->enabled()) continue;
    auto* filter = r->gameObject().GetComponent<MeshFilter>();
    if (!filter || !filter->mesh || filter->mesh->triangles().empty()) continue;
    owners_[filter->mesh.get()] = filter->mesh;
    GpuMesh& g = Upload(*filter->mesh);
    const Material& m = r->sharedMaterial ? *r->sharedMaterial : r->material();
    const Transform& t = r->transform();
    Item item{Trs(t.position(), t.rotation(), t.lossyScale()), &g, SurfaceColor(m), IsEmissive(m)};
    (g.translucent || item.color.a < 1 ? translucent : opaque).push_back(item);
  }
  if (ghost && ghost->world) {
    // Paled towards white and see-through, so it reads as a ghost and never hides the rider.
    const std::string prefix = ghost->root + "/";
    for (MeshRenderer* r : ghost->world->FindObjectsOfType<MeshRenderer>()) {
      const std::string path = r->gameObject().path();
      if (!r->enabled() || (path != ghost->root && path.rfind(prefix, 0) != 0)) continue;
      auto* filter = r->gameObject().GetComponent<MeshFilter>();
      if (!filter || !filter->mesh || filter->mesh->triangles().empty()) continue;
      owners_[filter->mesh.get()] = filter->mesh;
      GpuMesh& g = Upload(*filter->mesh);
      const Material& m = r->sharedMaterial ? *r->sharedMaterial : r->material();
      Color c = SurfaceColor(m);
      c = {0.55f + 0.45f * c.r, 0.7f + 0.3f * c.g, 1.0f, ghost->alpha};
      const Transform& t = r->transform();
      translucent.push_back(Item{Trs(t.position(), t.rotation(), t.lossyScale()), &g, c, true});
    }
  }

  glUseProgram(program_);
  const Vector3 sun = Vector3{0.4f, -1.0f, 0.3f}.normalized();
  glUniform3f(uSun_, sun.x, sun.y, sun.z);
  for (Camera* camera : cameras) {
    glClear(GL_DEPTH_BUFFER_BIT);
    const Transform& ct = camera->transform();
    const Mat4 viewProjection =
        Perspective(camera->fieldOfView, static_cast<float>(width) / static_cast<float>(std::max(height, 1)),
                    camera->nearClipPlane, camera->farClipPlane) *
        View(ct.position(), ct.rotation());
    auto drawItems = [&](const std::vector<Item>& items) {
      for (const Item& it : items) {
        const Mat4 mvp = viewProjection * it.model;
        glUniformMatrix4fv(uMvp_, 1, GL_FALSE, mvp.m.data());
        glUniformMatrix4fv(uModel_, 1, GL_FALSE, it.model.m.data());
        glUniform4f(uColor_, it.color.r, it.color.g, it.color.b, it.color.a);
        glUniform1f(uEmissive_, it.emissive ? 1.0f : 0.0f);
        glBindVertexArray(it.mesh->vao);
        glDrawElements(GL_TRIANGLES, it.mesh->indexCount, GL_UNSIGNED_INT, nullptr);
      }
    };
    glEnable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);  // generated meshes do not all wind the same way
    glDisable(GL_BLEND);
    drawItems(opaque);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glDepthMask(GL_FALSE);
    glEnable(GL_POLYGON_OFFSET_FILL);
    glPolygonOffset(-1, -1);  // marks lying on the road win the depth tie
    drawItems(translucent);
    glDisable(GL_POLYGON_OFFSET_FILL);
    glDepthMask(GL_TRUE);
    glBindVertexArray(0);
  }
  drawn_ = static_cast<int>(opaque.size() + translucent.size());
}

}  // namespace moto::render
