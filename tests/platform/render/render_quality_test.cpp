#include <gtest/gtest.h>

#include "platform/render/render_quality.h"

namespace moto::render {
namespace {

// A player stepping up through the levels sees each one draw more: nothing of a level is lost a
// level higher, and every level adds something to the one below.
TEST(RenderQuality, EveryLevelDrawsAtLeastAllOfTheOneBelowAndMore) {
  for (int level = 1; level < 6; ++level) {
    const RenderQuality& low = QualityOf(level - 1);
    const RenderQuality& high = QualityOf(level);
    EXPECT_GE(high.resolutionScale, low.resolutionScale) << level;
    EXPECT_GE(high.smoothUpscale, low.smoothUpscale) << level;
    EXPECT_GE(high.antiAliasing, low.antiAliasing) << level;
    EXPECT_GT(high.drawDistance, low.drawDistance) << level;
    EXPECT_GT(high.castLights, low.castLights) << level;
    EXPECT_GE(high.glow, low.glow) << level;
    EXPECT_LE(high.castLights, kMaxCastLights) << level;
  }
  EXPECT_EQ(QualityOf(-3), QualityOf(0));
  EXPECT_EQ(QualityOf(9), QualityOf(5));
  EXPECT_EQ(QualityOf(0).castLights, 0) << "\"Very Low\" casts no lamp light";
  EXPECT_FALSE(QualityOf(0).glow);
}

}  // namespace
}  // namespace moto::render
