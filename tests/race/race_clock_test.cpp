/*
 * Checks the race clock's text and its one-second ticks, and the start countdown that holds clock
 * and input until "Go". Apart from the plain text conversion, the tests load the fixture's small
 * scene, step its World in fixed frames and compare fields with the texts on screen. Many of the
 * sample times lie half a second between two ticks, so a tick that lands a frame early or late
 * does not change the value read.
 */
#include <gtest/gtest.h>

#include "race/offline_countdown.h"
#include "race_scene_fixture.h"

namespace moto::race::test {
namespace {

// Fractions are dropped, not rounded, so 59.9 gives "00:59". Minutes do not roll over into hours:
// 6000 s is 100 x 60 and takes a third digit.
TEST(ClockText, MinutesAndSecondsPaddedToTwoDigits) {
  struct Case {
    float seconds;
    const char* text;
  } cases[] = {{260, "04:20"}, {0, "00:00"}, {59.9f, "00:59"}, {61, "01:01"}, {600, "10:00"}, {6000, "100:00"}};
  for (const auto& c : cases) EXPECT_EQ(sj::ClockText(c.seconds), c.text) << c.seconds;
}

class Clock : public RaceScreenTest {};

TEST_F(Clock, CountsDownOncePerSecondFromTheStartValue) {
  Load(RaceScreen(1, false));
  Frames(1);
  EXPECT_EQ(TextOf("Text (1)"), "04:20");
  // The ticks at 1, 2 and 3 s have passed: 260 - 3 = 257, which is 4 x 60 + 17.
  RunUntil(3.5);
  EXPECT_EQ(clock->t, 257);
  EXPECT_EQ(TextOf("Text (1)"), "04:17");
}

TEST_F(Clock, FrozenClockKeepsItsRhythmAndResumesWithoutCatchingUp) {
  Load(RaceScreen(1, false));
  RunUntil(2.5);
  ASSERT_EQ(clock->t, 258);
  clock->b = true;
  // Without the scribble the old "04:18" would still stand there, and a rewrite could not be told
  // from a text left alone.
  clock->visitBackTime->text = "scribbled";
  RunUntil(5.5);
  EXPECT_EQ(clock->t, 258);
  EXPECT_EQ(TextOf("Text (1)"), "04:18");  // re-shown every second while frozen
  clock->b = false;
  // Six ticks without a freeze would have given 254.
  RunUntil(6.5);
  EXPECT_EQ(clock->t, 257);  // one tick later, one second less: no catch-up for the frozen time
}

TEST_F(Clock, ReachesExactlyZeroAndStops) {
  Load(RaceScreen(1, false));
  // Set before the first frame, so three ticks reach 0 and the rest of the 10 s must not take it
  // below.
  clock->t = 3;
  RunUntil(10.0);
  EXPECT_EQ(clock->t, 0);  // the finish compares with exactly 0
  EXPECT_EQ(TextOf("Text (1)"), "00:00");
}

TEST_F(Clock, ItsFourTwentyTakeTwoHundredSixtySecondsOfGameTimeAtEitherFrameLength) {
  // Float frame lengths add up a hair short of the decimal; no one-second tick may wait an
  // extra frame for it.
  for (const float frame : {0.02f, 1.0f / 60.0f}) {
    SCOPED_TRACE(frame);
    Load(RaceScreen(1, false));
    world->Frame(frame);  // the clock starts in this frame
    const double started = world->time().time();
    while (clock->t > 0 && world->time().time() < 300) world->Frame(frame);
    EXPECT_NEAR(world->time().time() - started, 260.0, frame);
  }
}

class Countdown : public RaceScreenTest {};

TEST_F(Countdown, TimelineOfARaceAgainstTheComputer) {
  Load(RaceScreen(2, true));
  struct Moment {
    double at;
    const char* text;
    bool locked;
  } moments[] = {{0.02, "5", true}, {1.5, "4", true}, {2.5, "3", true}, {3.5, "2", true},
                 {4.5, "1", true},  {5.5, "Go", false}, {6.5, "", false}};
  // The moments must stay in ascending order, as RunUntil runs no frame for a time already passed.
  for (const auto& m : moments) {
    RunUntil(m.at);
    EXPECT_EQ(TextOf("Text (2)"), m.text) << "at " << m.at << " s";
    EXPECT_EQ(input->sl, m.locked) << "at " << m.at << " s";
    EXPECT_EQ(clock->b, m.locked) << "at " << m.at << " s";
    if (m.locked) {
      EXPECT_EQ(clock->t, 260) << "the clock shows 04:20 throughout the countdown";
    }
  }
  EXPECT_EQ(input->sc, 0);  // the lock's timer was reset at "Go", so a finish brakes for 3 s
  // "Go" came between 4.5 and 5.5 s, so by 6.5 s there was room for one tick or two.
  EXPECT_LE(clock->t, 259);
  EXPECT_GE(clock->t, 258);
}

TEST_F(Countdown, LockDuringTheCountdownHoldsInputsWithoutBraking) {
  Load(RaceScreen(2, true));
  Frames(10);
  EXPECT_TRUE(input->sl);
  EXPECT_EQ(input->sc, 3);
  EXPECT_FALSE(input->s);
  EXPECT_EQ(input->ts, 0);
}

// Load writes the stored value before the scene loads, so it alone has to start the countdown
// here.
TEST_F(Countdown, StoredAiModeRunsItOnALevelWithoutTheFlag) {
  Load(RaceScreen(1, false), /*storedAi=*/1);
  Frames(1);
  EXPECT_EQ(TextOf("Text (2)"), "5");
  EXPECT_TRUE(input->sl);
}

TEST_F(Countdown, SoloRideHasNoCountdownAndAFreeRunningClock) {
  Load(RaceScreen(1, false));
  RunUntil(2.5);
  EXPECT_EQ(TextOf("Text (2)"), "");
  EXPECT_FALSE(input->sl);
  EXPECT_EQ(clock->t, 258);
  EXPECT_EQ(world->Find("Countdown")->GetComponent<sjtb1>()->t1, 5);
}

TEST_F(Countdown, GoIsShownOnceAtTheStepThatReachesZero) {
  Load(RaceScreen(2, true));
  Frames(1);
  auto* countdown = world->Find("Countdown")->GetComponent<sjtb1>();
  int goes = 0;
  std::string last;
  for (int i = 0; i < 400; ++i) {
    world->Frame(kFrame);
    const std::string now = TextOf("Text (2)");
    // "Go" stays up for many frames, so only a change to it from another text counts.
    if (now == "Go" && last != "Go") ++goes;
    last = now;
  }
  EXPECT_EQ(goes, 1);
  EXPECT_EQ(countdown->t1, 0);
}

}  // namespace
}  // namespace moto::race::test
