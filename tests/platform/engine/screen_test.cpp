/*
 * Checks the size and mode of the screen and the choice of quality level by setting them and
 * reading them back. Values out of range are treated in two ways: a screen size without area is
 * ignored as a whole, while a quality level moves to the nearest end of the list.
 */
#include <gtest/gtest.h>

#include "platform/engine/registry.h"
#include "platform/engine/world.h"

namespace moto {
namespace {

TEST(Screen, StartsFullScreenAt1280By720AndTakesNewSizesTogetherWithTheMode) {
  ComponentRegistry registry;
  World world(registry, WorldSettings{});
  Screen& screen = world.screen();
  EXPECT_EQ(screen.width(), 1280);
  EXPECT_EQ(screen.height(), 720);
  EXPECT_TRUE(screen.fullScreen());
  screen.SetResolution(1600, 720, false);
  EXPECT_EQ(screen.width(), 1600);
  EXPECT_FALSE(screen.fullScreen());
  screen.SetFullScreen(true);
  EXPECT_EQ(screen.width(), 1600);
  EXPECT_TRUE(screen.fullScreen());
  // SetResolution and SetFullScreen count as one change each.
  EXPECT_EQ(screen.changes(), 2);
}

TEST(Screen, ASizeWithoutAreaIsRefused) {
  Screen screen;
  for (auto [w, h] : {std::pair{0, 720}, {1280, 0}, {-5, 720}}) {
    screen.SetResolution(w, h, false);
    EXPECT_EQ(screen.width(), 1280);
    EXPECT_EQ(screen.height(), 720);
    EXPECT_TRUE(screen.fullScreen());
  }
  EXPECT_EQ(screen.changes(), 0);
}

TEST(QualitySettings, SixLevelsFromLowestToHighestStartingAtTheTop) {
  QualitySettings q;
  ASSERT_EQ(q.count(), 6);
  EXPECT_EQ(q.names().front(), "Very Low");
  EXPECT_EQ(q.names().back(), "Ultra");
  EXPECT_EQ(q.level(), 5);
  q.SetQualityLevel(2, true);
  EXPECT_EQ(q.level(), 2);
  EXPECT_EQ(q.levelName(), "Medium");
  EXPECT_TRUE(q.expensiveChangesApplied());
  q.SetQualityLevel(3, false);
  EXPECT_FALSE(q.expensiveChangesApplied());
}

TEST(QualitySettings, LevelsOutsideTheListAreLimitedToIt) {
  QualitySettings q;
  q.SetQualityLevel(-1);
  EXPECT_EQ(q.level(), 0);
  // Six levels have the indices 0 to 5, so 9 becomes 5, as -1 became 0.
  q.SetQualityLevel(9);
  EXPECT_EQ(q.level(), 5);
}

}  // namespace
}  // namespace moto
