/*
 * Checks two settings buttons, `bl` for the screen shape and `sz` for the music, each with a Text
 * label on the same object. The tests place a button in a World, run a frame so that it applies
 * the stored preference, then call its press method and compare the label, the preference and the
 * screen or audio source. The preferences "fs" and "t" carry the state, so a stored value has to
 * be set before the first frame. Values outside the known range change nothing at start, and the
 * next press takes them back to 0.
 */
#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "frontend/display_settings.h"
#include "frontend/music_setting.h"
#include "platform/engine/audio.h"
#include "platform/engine/audio_clips.h"
#include "platform/engine/registry.h"
#include "platform/engine/ui.h"
#include "platform/engine/world.h"
#include "support/test_content.h"

namespace moto::frontend {
namespace {

class SettingsButtonsTest : public ::testing::Test {
 protected:
  SettingsButtonsTest() { RegisterEngineComponents(registry); }

  // No frame is run here, so a test can still set the label or the screen before the button first
  // acts on them.
  bl& MakeScreenButton() {
    GameObject& o = world.CreateObject("Screen Button");
    Text& label = o.AddComponent<Text>();
    bl& button = o.AddComponent<bl>();
    button.t = &label;
    return button;
  }
  // The source is already playing when the button gets it, so a test can see whether the first
  // frame stops it or leaves it alone.
  sz& MakeMusicButton() {
    GameObject& music = world.CreateObject("Music");
    AudioSource& source = music.AddComponent<AudioSource>();
    source.clip = GenerateClip(GeneratedClipNames().front());
    // Looping keeps the clip from ending by itself, so isPlaying() changes through the button and
    // not through the length of the clip.
    source.loop = true;
    source.Play();
    GameObject& o = world.CreateObject("Music Button");
    Text& label = o.AddComponent<Text>();
    sz& button = o.AddComponent<sz>();
    button.t = &label;
    button.yy1 = &source;
    return button;
  }

  ComponentRegistry registry;
  test::TestContent content;
  World world{registry, content.Settings()};
};

TEST_F(SettingsButtonsTest, OnFirstLaunchTheScreenIs16To9FullScreen) {
  // Size and window mode both differ from the expected result, so the checks below cannot pass on
  // values that were there before.
  world.screen().SetResolution(800, 600, false);
  bl& button = MakeScreenButton();
  world.Frame(0.02f);
  EXPECT_EQ(button.a, 0);
  EXPECT_EQ(world.screen().width(), 1280);
  EXPECT_EQ(world.screen().height(), 720);
  EXPECT_TRUE(world.screen().fullScreen());
  EXPECT_EQ(button.t->text, "16:9");
}

TEST_F(SettingsButtonsTest, TheScreenShapeCyclesAndStoresEachPress) {
  bl& button = MakeScreenButton();
  world.Frame(0.02f);
  // At a height of 720 the widths follow from the shape: 720 * 18 / 9 = 1440, 720 * 20 / 9 = 1600
  // and 720 * 16 / 9 = 1280. The button starts at 0, so the first press stores 1 and the third
  // wraps to 0.
  const struct {
    int width;
    const char* label;
    int stored;
  } presses[] = {{1440, "18:9", 1}, {1600, "20:9", 2}, {1280, "16:9", 0}};
  for (const auto& p : presses) {
    // No frame follows the press: resolution, label and preference must all have changed by the
    // time b() returns.
    button.b();
    EXPECT_EQ(world.screen().width(), p.width) << p.label;
    EXPECT_EQ(world.screen().height(), 720) << p.label;
    EXPECT_TRUE(world.screen().fullScreen()) << p.label;
    EXPECT_EQ(button.t->text, p.label);
    EXPECT_EQ(world.prefs().GetInt("fs"), p.stored) << p.label;
  }
}

TEST_F(SettingsButtonsTest, TheStoredScreenShapeIsAppliedAtStartAndAStrangeOneIsNot) {
  // 2 and 1 are applied. 7 and -1 must leave both the width of 800 and the label text from the
  // scene.
  const struct {
    int stored;
    int width;
    std::string label;
  } cases[] = {{2, 1600, "20:9"}, {1, 1440, "18:9"}, {7, 800, "as the scene set it"}, {-1, 800, "as the scene set it"}};
  for (const auto& c : cases) {
    // Each case needs a world of its own, because the stored shape is applied when the button
    // starts.
    World w(registry, content.Settings());
    w.prefs().SetInt("fs", c.stored);
    w.screen().SetResolution(800, 600, false);
    GameObject& o = w.CreateObject("Screen Button");
    Text& label = o.AddComponent<Text>();
    label.text = "as the scene set it";
    o.AddComponent<bl>().t = &label;
    w.Frame(0.02f);
    EXPECT_EQ(w.screen().width(), c.width) << "stored " << c.stored;
    EXPECT_EQ(label.text, c.label) << "stored " << c.stored;
  }
}

TEST_F(SettingsButtonsTest, MusicIsOnAtFirstLaunchAndTheLabelSaysSo) {
  sz& button = MakeMusicButton();
  world.Frame(0.02f);
  EXPECT_EQ(button.a, 0);
  EXPECT_TRUE(button.yy1->isPlaying());
  EXPECT_EQ(button.t->text, "Music on");
}

TEST_F(SettingsButtonsTest, TwoPressesStopAndRestartTheMusicAndStoreOneThenZero) {
  sz& button = MakeMusicButton();
  world.Frame(0.02f);
  button.te();
  EXPECT_FALSE(button.yy1->isPlaying());
  EXPECT_EQ(world.prefs().GetInt("t"), 1);
  // te() switches the source and stores the value at once, while the label is checked after a
  // frame.
  world.Frame(0.02f);
  EXPECT_EQ(button.t->text, "Music off");

  button.te();
  EXPECT_TRUE(button.yy1->isPlaying());
  EXPECT_EQ(world.prefs().GetInt("t"), 0);
  world.Frame(0.02f);
  EXPECT_EQ(button.t->text, "Music on");
}

TEST_F(SettingsButtonsTest, StoredMusicOffStopsTheMusicAtStart) {
  world.prefs().SetInt("t", 1);
  sz& button = MakeMusicButton();
  // Establishes that the music plays before the first frame, so that the frame is what stops it.
  ASSERT_TRUE(button.yy1->isPlaying());
  world.Frame(0.02f);
  EXPECT_FALSE(button.yy1->isPlaying());
  EXPECT_EQ(button.t->text, "Music off");
}

TEST_F(SettingsButtonsTest, AStrangeStoredMusicValueLeavesMusicAndLabelAlone) {
  world.prefs().SetInt("t", 4);
  sz& button = MakeMusicButton();
  // A text that is neither "Music on" nor "Music off", so any write to the label would show.
  button.t->text = "Music";
  world.Frame(0.02f);
  EXPECT_TRUE(button.yy1->isPlaying());
  EXPECT_EQ(button.t->text, "Music");
}

TEST_F(SettingsButtonsTest, APressAfterAStrangeStoredValueStartsEachCycleAgain) {
  // A damaged preferences file must not leave a button counting up, and away, for good.
  for (int stored : {7, -1, std::numeric_limits<int>::max()}) {
    SCOPED_TRACE(stored);
    World w(registry, content.Settings());
    // Both preferences get the same value, so one pass covers both buttons. From 7 a press must
    // lead to 0 and not to 8, and for the largest int a plain increment would overflow.
    w.prefs().SetInt("fs", stored);
    w.prefs().SetInt("t", stored);
    GameObject& screen = w.CreateObject("Screen Button");
    Text& shapeLabel = screen.AddComponent<Text>();
    bl& shape = screen.AddComponent<bl>();
    shape.t = &shapeLabel;
    GameObject& music = w.CreateObject("Music Button");
    Text& musicLabel = music.AddComponent<Text>();
    sz& sound = music.AddComponent<sz>();
    // yy1 is not assigned in this test, which looks at the label and the preference alone.
    sound.t = &musicLabel;
    w.Frame(0.02f);
    shape.b();
    sound.te();
    w.Frame(0.02f);
    EXPECT_EQ(shapeLabel.text, "16:9");
    EXPECT_EQ(w.prefs().GetInt("fs"), 0);
    EXPECT_EQ(musicLabel.text, "Music on");
    EXPECT_EQ(w.prefs().GetInt("t"), 0);
  }
}

}  // namespace
}  // namespace moto::frontend
