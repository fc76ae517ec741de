/*
 * Runs scripted input, widgets and layout through a World built on test content, and checks what
 * each reports. The input test hands the world a callback and steps frames; the widget test calls
 * the components directly and runs no frame. The first layout test rebuilds through
 * Canvas::ForceUpdateCanvases, while the second relies on world.Frame to place the rows. Expected
 * sizes are written as sums of rows, gaps and padding.
 */
#include <gtest/gtest.h>

#include "platform/engine/registry.h"
#include "platform/engine/ui.h"
#include "platform/engine/world.h"
#include "support/test_content.h"

namespace moto {
namespace {

// Member order matters: world is built from registry and content, so it must be declared after
// them, and it is destroyed before them.
class InputAndWidgets : public ::testing::Test {
 protected:
  InputAndWidgets() : world(registry, content.Settings()) { RegisterEngineComponents(registry); }
  ComponentRegistry registry;
  test::TestContent content;
  World world;
};

TEST_F(InputAndWidgets, KeysGoDownOnceAndAxesAreClamped) {
  // One entry per frame. The callback reads frame by reference, so the loop below picks the entry
  // by moving that same variable.
  std::vector<std::vector<std::string>> held{{}, {"j"}, {"J", "return"}, {}, {"j"}};
  std::size_t frame = 0;
  ScriptedInput script([&](World&, InputState& s) {
    s.keysHeld = held[frame];
    s.vertical = 3;  // a device reporting past full scale
    s.horizontal = -0.25f;
  });
  world.SetInputSource(&script);
  std::vector<bool> down, pressed;
  for (frame = 0; frame < held.size(); ++frame) {
    world.Frame(0.02f);
    down.push_back(world.input().GetKeyDown("j"));
    pressed.push_back(world.input().GetKey("j"));
  }
  EXPECT_EQ(down, (std::vector<bool>{false, true, false, false, true}));  // case does not make a new press
  EXPECT_EQ(pressed, (std::vector<bool>{false, true, true, false, true}));
  EXPECT_EQ(world.input().GetAxis("Vertical"), 1);
  EXPECT_EQ(world.input().GetAxis("Horizontal"), -0.25f);
  EXPECT_EQ(world.input().GetAxis("Jump"), 0);
  // The script is a local and dies before the fixture's world does, so the world must let go of it
  // here.
  world.SetInputSource(nullptr);
}

TEST_F(InputAndWidgets, WidgetsHoldWhatThePlayerDid) {
  GameObject& o = world.CreateObject("w");
  auto& dropdown = o.AddComponent<Dropdown>();
  dropdown.options = {"eu", "in", "rue", "sa", "us"};
  std::vector<int> changes;
  dropdown.AddOnValueChanged([&](int v) { changes.push_back(v); });
  dropdown.SetValue(3);
  dropdown.SetValue(3);   // no change, no event
  dropdown.SetValue(12);  // past the list: the last option
  EXPECT_EQ(changes, (std::vector<int>{3, 4}));

  auto& field = o.AddComponent<InputField>();
  field.characterLimit = 5;
  field.SetText("Player 1234");
  EXPECT_EQ(field.text, "Playe");
  // The limit counts bytes, as the service's limits do, and a letter is kept whole or left out:
  // half of one is not text, and the server refused the login over it.
  for (const auto& [typed, kept] : std::vector<std::pair<std::string, std::string>>{
           {"Zo\xc3\xab\xc3\xab", "Zo\xc3\xab"}, {"Ann\xf0\x9f\x8f\x8d", "Ann"}, {"Zo\xc3\xabl", "Zo\xc3\xabl"}}) {
    // With 5 bytes allowed: two letters and two 2-byte ones make 6, so the last goes and 4 stay;
    // three letters and a 4-byte one make 7, so 3 stay; the third text is exactly 5 and stays
    // whole.
    field.SetText(typed);
    EXPECT_EQ(field.text, kept) << typed;
  }

  int clicks = 0;
  auto& button = o.AddComponent<Button>();
  button.AddListener([&] { ++clicks; });
  button.Click();
  button.interactable = false;
  button.Click();
  EXPECT_EQ(clicks, 1);
}

TEST_F(InputAndWidgets, CanvasRebuildStacksLinesAndScrollsWithinTheContent) {
  GameObject& view = world.CreateObject("view");
  view.AddComponent<RectTransform>().sizeDelta = {300, 100};
  GameObject& log = world.CreateObject("log", &view.transform());
  auto& logRect = log.AddComponent<RectTransform>();
  log.AddComponent<VerticalLayoutGroup>().spacing = 2;
  for (int i = 0; i < 5; ++i) world.CreateObject("line", &log.transform()).AddComponent<RectTransform>().sizeDelta = {300, 30};
  auto& scroll = view.AddComponent<ScrollRect>();
  scroll.content = &logRect;
  scroll.movementType = static_cast<int>(ScrollRect::MovementType::Clamped);

  Canvas::ForceUpdateCanvases(world);
  // Five lines of 30 with four gaps of 2 make 158, and the fifth line starts four steps of 32
  // down, at -128, since y grows upwards.
  EXPECT_EQ(logRect.sizeDelta.y, 5 * 30 + 4 * 2);
  EXPECT_EQ(log.transform().GetChild(4)->gameObject().GetComponent<RectTransform>()->anchoredPosition.y, -4 * 32);
  scroll.SetVerticalNormalizedPosition(0);  // the bottom: the newest line in view
  EXPECT_EQ(logRect.anchoredPosition.y, 158 - 100);
  EXPECT_EQ(scroll.verticalNormalizedPosition(), 0);
  scroll.BeginDrag({0, 0});
  scroll.Drag({0, 500});  // dragged far past the end: held at the content's edge
  EXPECT_EQ(logRect.anchoredPosition.y, 58);
  scroll.EndDrag({0, 500});
}

TEST_F(InputAndWidgets, ALayoutGroupStacksItsChildrenFromItsTopAfterEveryFrameAndATextTakesTheHeightOfItsLines) {
  GameObject& list = world.CreateObject("list");
  auto& listRect = list.AddComponent<RectTransform>();
  listRect.sizeDelta = {300, 100};
  // Anchored and pivoted at the top centre, the list keeps its top edge in place when its height
  // changes, and sizeDelta is its plain size because both anchors are the same point.
  listRect.anchorMin = listRect.anchorMax = listRect.pivot = {0.5f, 1};
  auto& group = list.AddComponent<VerticalLayoutGroup>();
  group.spacing = 4;
  group.padding = 10;
  auto row = [&](const char* name, Vector2 size) -> RectTransform& {
    auto& r = world.CreateObject(name, &list.transform()).AddComponent<RectTransform>();
    r.sizeDelta = size;
    return r;
  };
  // Rows made after the group started, as a lobby adds them: they were all at the centre.
  world.Frame(0.02f);
  RectTransform& first = row("first", {520, 60});
  // The 400 is there to be replaced: the layout must give this row its text's height, 3 lines of
  // 20, and cut its width from 520 to 280.
  RectTransform& line = row("line", {520, 400});
  auto& text = line.gameObject().AddComponent<Text>();
  text.fontSize = 20;
  text.text = "a line long enough to wrap at the list's width of 280 inside its padding";  // 72 glyphs: 3 lines
  RectTransform& last = row("last", {100, 30});
  world.Frame(0.02f);

  const Vector2 canvas{1280, 720};
  struct Expect {
    RectTransform* r;
    float top, height;
  } rows[] = {{&first, 10, 60}, {&line, 10 + 60 + 4, 3 * 20}, {&last, 10 + 60 + 4 + 60 + 4, 30}};
  const auto box = listRect.WorldRect(canvas);
  for (const Expect& e : rows) {
    SCOPED_TRACE(e.r->gameObject().name);
    const auto rect = e.r->WorldRect(canvas);
    // A row's top is y + height, so the difference is how far it lies below the list's top: 138
    // for the last row.
    EXPECT_FLOAT_EQ(box.y + box.height - (rect.y + rect.height), e.top);
    EXPECT_FLOAT_EQ(rect.height, e.height);
    EXPECT_FLOAT_EQ(rect.width, 300 - 2 * 10) << "as wide as the list inside its padding";
  }
  EXPECT_FLOAT_EQ(listRect.sizeDelta.y, 10 + 60 + 4 + 60 + 4 + 30 + 10) << "the list grows to hold its rows";
}

}  // namespace
}  // namespace moto
