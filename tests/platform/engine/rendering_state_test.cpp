/*
 * Tests the state that rendering reads from the engine: mesh arrays, shaders and materials, the
 * material copies of renderers, lights, and the goals of an animator. Meshes and materials are
 * tested as bare objects, while renderers, lights and animators live in a World built from a
 * registry filled with the engine components. Where a scene is involved, the test writes its text
 * into the content first, then builds the World from content.Settings() and loads the scene by
 * name. For refused input the tests look at both the answer and the state left behind.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/engine/animator.h"
#include "platform/engine/content_error.h"
#include "platform/engine/light.h"
#include "platform/engine/material.h"
#include "platform/engine/mesh.h"
#include "platform/engine/registry.h"
#include "platform/engine/world.h"
#include "support/test_content.h"

namespace moto {
namespace {

// GoogleTest makes a new fixture for each test, so a test starts with its own registry and
// content. Both outlive the World, which is a local of the test body and so is destroyed first.
class RenderingStateTest : public ::testing::Test {
 protected:
  RenderingStateTest() { RegisterEngineComponents(registry); }
  ComponentRegistry registry;
  test::TestContent content;
};

TEST(MeshTest, ArraysThatDoNotFitTheVerticesAreRefused) {
  Mesh mesh;
  ASSERT_TRUE(mesh.SetVertices({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}));
  EXPECT_FALSE(mesh.SetNormals({{0, 0, -1}})) << "one normal for three vertices";
  // Three vertices allow the indices 0 to 2, so 3 is the first one past the end, and -1 below
  // fails at the other end.
  EXPECT_FALSE(mesh.SetTriangles({0, 1, 3})) << "index past the last vertex";
  EXPECT_FALSE(mesh.SetTriangles({0, 1, -1}));
  EXPECT_FALSE(mesh.SetTriangles({0, 1})) << "not whole triangles";
  ASSERT_TRUE(mesh.SetTriangles({0, 2, 1}));
  // The triangle 0, 2, 1 still uses index 2, so a list of two vertices is refused and the old
  // three stay.
  EXPECT_FALSE(mesh.SetVertices({{0, 0, 0}, {1, 0, 0}})) << "the triangle would name a vertex that is gone";
  EXPECT_EQ(mesh.vertexCount(), 3);
  ASSERT_TRUE(mesh.SetColors({Color::black(), Color::black(), Color::black()}));
  // Clear drops the triangles together with the vertices. Without that, the single vertex set next
  // would be refused for the same reason as the two above.
  mesh.Clear();
  EXPECT_TRUE(mesh.SetVertices({{0, 0, 0}}));
  EXPECT_TRUE(mesh.colors().empty());
}

TEST(MeshTest, EveryChangeMovesTheVersionOn) {
  Mesh mesh;
  const auto v0 = mesh.version();
  mesh.SetVertices({{0, 0, 0}});
  const auto v1 = mesh.version();
  mesh.Clear();
  // Only the order of the versions is compared, so a change may raise the number by more than one.
  EXPECT_LT(v0, v1);
  EXPECT_LT(v1, mesh.version());
}

TEST(MaterialTest, ShadersAreFoundByNameAndAMissingOneChangesNothing) {
  ASSERT_NE(Shader::Find("Self-Illumin/Specular"), nullptr);
  ASSERT_NE(Shader::Find("Bumped Specular"), nullptr);
  EXPECT_EQ(Shader::Find("Bumped Specular"), Shader::Find("Bumped Specular"));
  EXPECT_EQ(Shader::Find("bumped specular"), nullptr) << "names are exact";
  EXPECT_TRUE(Shader::Find("Water/Simple")->HasColor("_horizonColor"));
  // Comparing addresses also catches two shaders with one name, since Find could return only one
  // of them.
  for (const Shader& shader : Shader::All()) EXPECT_EQ(Shader::Find(shader.name()), &shader) << shader.name();

  Material m(Shader::Find("Bumped Specular"));
  // Find gives null here, and SetShader with null keeps the shader that was set before.
  m.SetShader(Shader::Find("no such shader"));
  EXPECT_EQ(m.shader()->name(), "Bumped Specular");
  EXPECT_EQ(m.GetColor("_horizonColor"), Color::white()) << "a colour never set reads white";
  m.SetColor("_horizonColor", Color::clear());
  EXPECT_EQ(m.GetColor("_horizonColor"), Color::clear());
}

TEST_F(RenderingStateTest, ARendererChangesOnlyItsOwnCopyOfASharedMaterial) {
  World world(registry, content.Settings());
  auto shared = std::make_shared<Material>(Shader::Find("Bumped Specular"));
  auto& a = world.CreateObject("a").AddComponent<MeshRenderer>();
  auto& b = world.CreateObject("b").AddComponent<MeshRenderer>();
  a.sharedMaterial = b.sharedMaterial = shared;
  // The first call of material() gives this renderer a copy, and the new shader lands on that
  // copy.
  a.material().SetShader(Shader::Find("Self-Illumin/Specular"));
  Material* copy = &a.material();
  EXPECT_EQ(&a.material(), copy) << "the copy is made once";
  EXPECT_EQ(shared->shader()->name(), "Bumped Specular");
  EXPECT_EQ(b.sharedMaterial, shared);
  a.sharedMaterial = shared;  // set again by code: the next change copies again
  a.material().SetColor("_Color", Color::black());
  // White is what a colour never set reads, so the black went to the new copy and not to the
  // shared material.
  EXPECT_EQ(shared->GetColor("_Color"), Color::white());
}

TEST_F(RenderingStateTest, ScenesWriteMeshesMaterialsAndLights) {
  content.Scene("Lamps", R"({"objects": [
    {"name": "lamp", "components": [
      {"type": "MeshFilter", "mesh": "Cube"},
      {"type": "MeshRenderer", "material": {"name": "lens", "shader": "Bumped Specular",
        "colors": {"_Color": [1, 0, 0, 1]}, "textures": {"_MainTex": "lens"}}},
      {"type": "Light", "lightType": "Spot", "intensity": 2, "on": false}]}]})");
  World world(registry, content.Settings());
  world.LoadSceneNow("Lamps");
  GameObject* lamp = world.Find("lamp");
  ASSERT_NE(lamp, nullptr);
  // A cube has 6 faces of 2 triangles with 3 indices each: 6 * 2 * 3 = 36.
  EXPECT_EQ(lamp->GetComponent<MeshFilter>()->mesh->triangles().size(), 36u);
  const Material& m = *lamp->GetComponent<MeshRenderer>()->sharedMaterial;
  EXPECT_EQ(m.shader(), Shader::Find("Bumped Specular"));
  EXPECT_EQ(m.color(), (Color{1, 0, 0, 1}));
  EXPECT_EQ(m.GetTexture("_MainTex"), "lens");
  const Light& light = *lamp->GetComponent<Light>();
  EXPECT_EQ(light.type, LightType::Spot);
  EXPECT_EQ(light.intensity, 2.0f);
  EXPECT_FALSE(light.enabled()) << "written as off";
}

TEST_F(RenderingStateTest, AnUnknownShaderOrLightTypeIsAnErrorNamingFileObjectAndField) {
  const struct {
    const char* component;
    const char* expect;
  } cases[] = {
      {R"({"type": "MeshRenderer", "material": {"shader": "Glass"}})", "no shader named \"Glass\""},
      {R"({"type": "Light", "lightType": "Torch"})", "light type"},
      {R"({"type": "MeshFilter", "mesh": "Teapot"})", "no mesh named \"Teapot\""},
  };
  for (const auto& c : cases) {
    // The rows give only the component. Wrapping each in an object called lamp lets all of them
    // share the checks for the file and object names below.
    content.Scene("Bad", std::string(R"({"objects": [{"name": "lamp", "components": [)") + c.component + "]}]}");
    World world(registry, content.Settings());
    try {
      world.LoadSceneNow("Bad");
      // ADD_FAILURE records the failure and goes on, so the remaining rows still run; FAIL would
      // leave the test.
      ADD_FAILURE() << c.component << " loaded";
    } catch (const ContentError& e) {
      const std::string what = e.what();
      EXPECT_NE(what.find("Bad.json"), std::string::npos) << what;
      EXPECT_NE(what.find("lamp"), std::string::npos) << what;
      EXPECT_NE(what.find(c.expect), std::string::npos) << what;
    }
  }
}

TEST_F(RenderingStateTest, AnimatorGoalsLimitTheirWeightsAndLetGoEachFrame) {
  World world(registry, content.Settings());
  auto& anim = world.CreateObject("rider").AddComponent<Animator>();
  anim.SetIKPositionWeight(AvatarIKGoal::LeftHand, 3);
  anim.SetLookAtWeight(-1);
  // Weights are limited to the range 0 to 1, so 3 reads back as 1 and -1 as 0.
  EXPECT_EQ(anim.GetIKPositionWeight(AvatarIKGoal::LeftHand), 1.0f);
  EXPECT_EQ(anim.lookAtWeight(), 0.0f);
  anim.SetLookAtWeight(0.5f);
  anim.SetIKPosition(AvatarIKGoal::LeftHand, {1, 2, 3});
  // The frame sets both weights back to 0, so code that wants to hold a goal must set its weight
  // again in each frame.
  world.Frame(0.02f);
  EXPECT_EQ(anim.GetIKPositionWeight(AvatarIKGoal::LeftHand), 0.0f) << "nothing set it in this frame";
  EXPECT_EQ(anim.lookAtWeight(), 0.0f);
  EXPECT_EQ(anim.GetIKPosition(AvatarIKGoal::LeftHand), Vector3(1, 2, 3)) << "the position stays for the next pull";
}

}  // namespace
}  // namespace moto
