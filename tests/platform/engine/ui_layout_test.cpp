// Texts that are longer than their rectangles (a name a player typed, a reason the server gave)
// are drawn at the largest size that fits, so they do not run over their neighbours.

#include <gtest/gtest.h>

#include <string>

#include "platform/engine/ui_layout.h"

namespace moto {
namespace {

TEST(FittedFontSize, ATextKeepsItsSizeWhenItFitsElseTakesTheLargestThatFitsDownToTheSmallest) {
  struct Case {
    const char* what;
    std::string text;
    int fontSize;
    RectTransform::Rect rect;
    int drawnAt;
  } cases[] = {
      {"fits", "Ready?", 20, {0, 0, 140, 50}, 20},
      {"fits on two lines", "Bob the Rider", 20, {0, 0, 100, 50}, 20},
      {"one word too wide", std::string(32, 'A'), 20, {0, 0, 300, 50}, 17},
      {"two lines, the first too wide", std::string(30, 'A') + " Win", 72, {0, 0, 600, 120}, 37},
      {"too tall: three lines at its size", "1 Ann\n2 Bob\n3 Cid", 32, {0, 0, 300, 50}, 16},
      {"too long even at the smallest", std::string(200, 'A'), 20, {0, 0, 300, 50}, kSmallestFittedFontSize},
      {"already below the smallest", std::string(200, 'A'), 8, {0, 0, 300, 50}, 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const int size = FittedFontSize(c.text, c.fontSize, c.rect);
    EXPECT_EQ(size, c.drawnAt);
    if (size < c.fontSize && size > kSmallestFittedFontSize) {
      EXPECT_TRUE(TextFits(c.text, size, c.rect));
      EXPECT_FALSE(TextFits(c.text, size + 1, c.rect)) << "a larger size fits too";
    }
  }
}

}  // namespace
}  // namespace moto
