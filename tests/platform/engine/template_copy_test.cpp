// A template copy changes the children of the copy by name, as it changes its root: a variant of
// an object with one more component on one of its parts, without a second copy of the object.

#include <gtest/gtest.h>

#include "platform/engine/content_error.h"
#include "platform/engine/material.h"
#include "platform/engine/registry.h"
#include "platform/engine/world.h"
#include "support/test_content.h"

namespace moto {
namespace {

// Checks that a template based on another changes, adds or renames the children it lists and keeps
// the rest, and that each renderer has its own copies of its materials. Part holds a label and a
// reference, so a test can see which values were overridden and where a path leads, while Marker
// only shows that a component was added. The fixture stores a Bike template, a test stores a
// second one on top of it, and Instantiate builds the objects that are compared.
class Part : public Component {
 public:
  MOTO_COMPONENT(Part)
  void Fields(FieldVisitor& v) override {
    v("label", label);
    v("other", other);
  }
  std::string label;
  Ref<GameObject> other;
};

class Marker : public Component {
 public:
  MOTO_COMPONENT(Marker)
};

class TemplateCopy : public ::testing::Test {
 protected:
  TemplateCopy() {
    // The JSON names components by type, so both test types must be in the registry by the time a
    // template using them is instantiated.
    RegisterEngineComponents(registry);
    registry.Register<Part>();
    registry.Register<Marker>();
    content.Template("Bike", R"({"name": "Bike", "components": [{"type": "Part", "label": "root"}], "children": [
      {"name": "Colliders", "children": [{"name": "Body", "tag": "Player", "components": [{"type": "Part", "label": "body"}]},
                                          {"name": "Rider", "tag": "Player"}]},
      {"name": "Wheel"}]})");
  }
  ComponentRegistry registry;
  test::TestContent content;
};

TEST_F(TemplateCopy, ChildEntriesChangeTheNamedChildrenAndAddTheOthers) {
  // Entries match by name, level by level: Colliders, Body and Rider exist in Bike and are changed
  // in place, while Light matches nothing and is added. The path Wheel in Body's Part starts at
  // the root of the copy, not at Body.
  content.Template("Bike1", R"({"template": "Bike", "name": "Bike1", "components": [{"type": "Marker"}], "children": [
    {"name": "Colliders", "children": [
      {"name": "Body", "components": [{"type": "Part", "label": "painted", "other": "Wheel"}, {"type": "Marker"}]},
      {"name": "Rider", "tag": "Untagged", "position": [0, 1, 0]}]},
    {"name": "Light", "components": [{"type": "Marker"}]}]})");
  World world(registry, content.Settings());
  GameObject& bike = world.Instantiate("Bike1");
  EXPECT_EQ(bike.name, "Bike1");
  EXPECT_NE(bike.GetComponent<Marker>(), nullptr);
  EXPECT_EQ(bike.GetComponent<Part>()->label, "root");
  GameObject& body = bike.transform().Find("Colliders/Body")->gameObject();
  ASSERT_EQ(body.components().size(), 2u) << "the part's own component is changed, one is added";
  EXPECT_EQ(body.GetComponent<Part>()->label, "painted");
  EXPECT_EQ(body.GetComponent<Part>()->other.get(), &bike.transform().Find("Wheel")->gameObject())
      << "references resolve from the copy's root";
  EXPECT_EQ(body.tag, "Player");
  GameObject& rider = bike.transform().Find("Colliders/Rider")->gameObject();
  EXPECT_EQ(rider.tag, "Untagged");
  EXPECT_EQ(rider.transform().localPosition, (Vector3{0, 1, 0}));
  ASSERT_NE(bike.transform().Find("Light"), nullptr);
  // Colliders and Wheel come from Bike and Light is new: 2 + 1 = 3. Adding Colliders instead of
  // matching it would give 4.
  EXPECT_EQ(bike.transform().children().size(), 3u);
  // The template itself is unchanged.
  GameObject& plain = world.Instantiate("Bike");
  EXPECT_EQ(plain.transform().Find("Colliders/Body")->gameObject().GetComponent<Part>()->label, "body");
  EXPECT_EQ(plain.transform().Find("Colliders/Body")->gameObject().GetComponent<Marker>(), nullptr);
}

TEST_F(TemplateCopy, ARenamedChildKeepsWhatTheTemplatesReferencesFindInIt) {
  // The path in other uses Bike's names while the entries rename both of its steps, so it has to
  // resolve by the old names.
  content.Template("Linked", R"({"template": "Bike", "name": "Linked",
    "components": [{"type": "Part", "other": "Colliders/Body"}],
    "children": [{"name": "Colliders", "rename": "Parts", "children": [{"name": "Body", "rename": "Frame"}]}]})");
  World world(registry, content.Settings());
  GameObject& bike = world.Instantiate("Linked");
  ASSERT_NE(bike.transform().Find("Parts/Frame"), nullptr);
  EXPECT_EQ(bike.transform().Find("Colliders"), nullptr);
  EXPECT_EQ(bike.GetComponent<Part>()->other.get(), &bike.transform().Find("Parts/Frame")->gameObject())
      << "the reference written with the template's names finds the renamed child";
  EXPECT_EQ(world.Instantiate("Bike").transform().Find("Colliders/Body")->gameObject().name, "Body");
  // Mirror is no child of Bike, so there is nothing to rename. The error is expected from
  // Instantiate, not from storing the template.
  content.Template("NoSuchChild", R"({"template": "Bike", "children": [{"name": "Mirror", "rename": "M"}]})");
  EXPECT_THROW(world.Instantiate("NoSuchChild"), ContentError) << "a new child has its own name";
}

TEST_F(TemplateCopy, ABadChildEntryNamesTheFileAndTheChild) {
  // The unknown key sits two levels down, so the error must give the whole path and not just the
  // child's own name.
  content.Template("Bad", R"({"template": "Bike", "children": [{"name": "Colliders", "children": [{"name": "Body", "colour": 1}]}]})");
  World world(registry, content.Settings());
  try {
    world.Instantiate("Bad");
    FAIL() << "loaded";
  } catch (const ContentError& e) {
    const std::string what = e.what();
    EXPECT_NE(what.find("Bad.json"), std::string::npos) << what;
    EXPECT_NE(what.find("Colliders/Body"), std::string::npos) << what;
    EXPECT_NE(what.find("colour"), std::string::npos) << what;
  }
}

TEST(RendererSlots, EveryMaterialSlotIsTheRenderersOwnCopy) {
  auto shared = std::make_shared<Material>();
  MeshRenderer a, b;
  // Slot 0 is sharedMaterial and moreSharedMaterials follow from slot 1, so each renderer has 1 +
  // 2 = 3 slots on one material. If material(i) handed out the shared object, the red set below
  // would show in every slot.
  a.sharedMaterial = b.sharedMaterial = shared;
  a.moreSharedMaterials = {shared, shared};
  b.moreSharedMaterials = {shared, shared};
  EXPECT_EQ(a.materialCount(), 3u);
  a.material(2)->SetColor("_Color", {1, 0, 0, 1});
  EXPECT_EQ(a.material(2)->color(), (Color{1, 0, 0, 1}));
  EXPECT_EQ(a.material(2), a.material(2)) << "made once";
  EXPECT_EQ(a.material(1)->color(), (Color{1, 1, 1, 1}));
  EXPECT_EQ(b.material(2)->color(), (Color{1, 1, 1, 1})) << "another renderer's slot is untouched";
  EXPECT_EQ(shared->color(), (Color{1, 1, 1, 1}));
  EXPECT_EQ(a.material(3), nullptr);
  EXPECT_EQ(a.material(0), &a.material());
}

}  // namespace
}  // namespace moto
