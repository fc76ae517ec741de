/*
 * Checks the sound side of the engine: clips generated by name, sources that play them as frames
 * pass, and particle systems, which share the same play and stop behaviour. Nothing is listened
 * to; the tests look at sample values and at whether a source says it is playing. Playback
 * advances with the time given to World::Frame, so the frame counts are chosen to land on either
 * side of a clip's length. Two tests build sources from scene content to cover clip lookup and its
 * errors.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "platform/engine/audio.h"
#include "platform/engine/audio_clips.h"
#include "platform/engine/content_error.h"
#include "platform/engine/particles.h"
#include "platform/engine/registry.h"
#include "platform/engine/world.h"
#include "support/test_content.h"

namespace moto {
namespace {

class AudioTest : public ::testing::Test {
 protected:
  // The engine's component types are registered once here; the tests build their own worlds from
  // this registry.
  AudioTest() { RegisterEngineComponents(registry); }
  ComponentRegistry registry;
  test::TestContent content;
};

TEST_F(AudioTest, GeneratedClipsAreNamedBoundedAndTheSameEveryTime) {
  for (const std::string& name : GeneratedClipNames()) {
    // Generating the clip twice lets the samples be compared below, which catches output that
    // depends on chance or on earlier calls.
    const AudioClipRef a = GenerateClip(name), b = GenerateClip(name);
    ASSERT_TRUE(a) << name;
    EXPECT_EQ(a->name, name);
    EXPECT_GT(a->length(), 0.1f) << name;
    // Sound effects are short; the menu's music is a loop of a few bars.
    EXPECT_LE(a->length(), name == "menu_music" ? 10.0f : 2.0f) << name;
    EXPECT_EQ(a->samples, b->samples) << name;
    // ASSERT stops at the first sample out of range, so a bad clip does not report thousands of
    // failures.
    for (float s : a->samples) ASSERT_TRUE(s >= -1 && s <= 1) << name;
  }
  EXPECT_EQ(GenerateClip("no such sound"), nullptr);
}

TEST_F(AudioTest, TheMenuMusicLoopsWithoutAClick) {
  const AudioClipRef music = GenerateClip("menu_music");
  ASSERT_TRUE(music);
  EXPECT_GE(music->length(), 4.0f) << "a few bars, not a jingle";
  // Silence at both ends: the last sample runs into the first when it loops.
  EXPECT_LT(std::abs(music->samples.front()), 0.01f);
  EXPECT_LT(std::abs(music->samples.back()), 0.01f);
  float loudest = 0;
  for (float s : music->samples) loudest = std::max(loudest, std::abs(s));
  EXPECT_GT(loudest, 0.3f) << "audible";
}

TEST_F(AudioTest, SourceLimitsVolumeToZeroOne) {
  World world(registry, content.Settings());
  auto& source = world.CreateObject("s").AddComponent<AudioSource>();
  // Values outside 0 to 1 are pulled to the nearer end, so -0.3 reads back as 0 and 1.7 as 1; both
  // ends are themselves allowed.
  const struct {
    float set, read;
  } cases[] = {{0.4f, 0.4f}, {-0.3f, 0}, {1.7f, 1}, {0, 0}, {1, 1}};
  for (const auto& c : cases) {
    source.SetVolume(c.set);
    EXPECT_FLOAT_EQ(source.volume(), c.read) << "set " << c.set;
  }
}

TEST_F(AudioTest, AOneShotStopsAfterItsLengthAndALoopGoesOn) {
  World world(registry, content.Settings());
  auto& once = world.CreateObject("once").AddComponent<AudioSource>();
  auto& looped = world.CreateObject("looped").AddComponent<AudioSource>();
  once.clip = looped.clip = GenerateClip("gear_shift_1");  // 0.15 s
  looped.loop = true;
  once.Play();
  looped.Play();
  world.Frame(0.02f);  // starts the sources
  // Including the starting frame this makes 0.12 s, still inside the 0.15 s clip. The next five
  // frames bring it to 0.22 s, past the end, where just the looping source goes on.
  for (int i = 0; i < 5; ++i) world.Frame(0.02f);
  EXPECT_TRUE(once.isPlaying());
  for (int i = 0; i < 5; ++i) world.Frame(0.02f);
  EXPECT_FALSE(once.isPlaying());
  EXPECT_TRUE(looped.isPlaying());
}

TEST_F(AudioTest, PlayWithoutAClipStaysSilent) {
  World world(registry, content.Settings());
  auto& source = world.CreateObject("s").AddComponent<AudioSource>();
  source.Play();
  EXPECT_FALSE(source.isPlaying());
}

TEST_F(AudioTest, ScenesNameClipsAndSourcesPlayOnAwake) {
  content.Scene("S", R"({"objects": [
    {"name": "engine", "components": [{"type": "AudioSource", "clip": "engine_loop", "loop": true, "volume": 3}]},
    {"name": "quiet", "components": [{"type": "AudioSource", "playOnAwake": false}]}]})");
  World world(registry, content.Settings());
  world.LoadSceneNow("S");
  auto* engine = world.Find("engine")->GetComponent<AudioSource>();
  ASSERT_TRUE(engine->clip);
  EXPECT_EQ(engine->clip->name, "engine_loop");
  EXPECT_TRUE(engine->isPlaying());
  // The scene asks for volume 3, so the limit applies to loaded values as well as to SetVolume.
  EXPECT_FLOAT_EQ(engine->volume(), 1);
  EXPECT_FALSE(world.Find("quiet")->GetComponent<AudioSource>()->isPlaying());
}

TEST_F(AudioTest, AnUnknownClipNameIsAContentErrorNamingTheField) {
  content.Scene("S", R"({"objects": [{"name": "o", "components": [{"type": "AudioSource", "clip": "kazoo"}]}]})");
  World world(registry, content.Settings());
  // The exception is caught by hand because its text matters: it must give both the unknown name
  // and the field that held it.
  try {
    world.LoadSceneNow("S");
    FAIL() << "loaded";
  } catch (const ContentError& e) {
    const std::string what = e.what();
    EXPECT_NE(what.find("kazoo"), std::string::npos) << what;
    EXPECT_NE(what.find("clip"), std::string::npos) << what;
  }
}

TEST_F(AudioTest, AnObjectDestroyedAfterTheClipLengthIsGoneThen) {
  World world(registry, content.Settings());
  auto& object = world.CreateObject("crashSound");
  auto& source = object.AddComponent<AudioSource>();
  source.clip = GenerateClip("crash_1");  // 0.8 s
  world.Destroy(&object, source.clip->length());
  Ref<GameObject> ref(&object);
  // 35 frames of 0.02 s make 0.7 s, short of the 0.8 s clip; ten more make 0.9 s. The Ref reads
  // false once its object is destroyed, so it can be tested safely afterwards.
  for (int i = 0; i < 35; ++i) world.Frame(0.02f);
  EXPECT_TRUE(ref);
  for (int i = 0; i < 10; ++i) world.Frame(0.02f);
  EXPECT_FALSE(ref);
}

TEST_F(AudioTest, ParticleSystemsPlayAndStop) {
  World world(registry, content.Settings());
  auto& smoke = world.CreateObject("smoke").AddComponent<ParticleSystem>();
  EXPECT_TRUE(smoke.isPlaying());  // plays on awake by default
  smoke.Stop();
  EXPECT_FALSE(smoke.isPlaying());
  smoke.Play();
  world.Frame(0.1f);
  world.Frame(0.1f);
  EXPECT_TRUE(smoke.isPlaying());
  EXPECT_GT(smoke.emitted(), 0);
  smoke.loop = false;
  smoke.duration = 0.3f;
  // With the two frames above, 0.5 s have passed since Play, beyond the 0.3 s duration. With
  // looping off the system stops by itself.
  for (int i = 0; i < 3; ++i) world.Frame(0.1f);
  EXPECT_FALSE(smoke.isPlaying());
}

}  // namespace
}  // namespace moto
