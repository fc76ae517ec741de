// Text and numbers from outside: what counts as UTF-8, as a name, as finite, and how outside text
// is written into a log line.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/net/server_log.h"
#include "platform/net/wire_text.h"

namespace moto::net {
namespace {

TEST(WireText, NamesMustBeUtf8WithoutControlCharacters) {
  const struct {
    const char* name;
    std::string text;
    bool utf8;
    bool control;
  } cases[] = {
      {"plain", "Room 1", true, false},
      {"two-byte letters", "Zo\xc3\xab", true, false},
      {"four-byte symbol", "\xf0\x9f\x8f\x8d", true, false},
      {"stray continuation byte", "a\x80", false, false},
      {"truncated sequence", "\xe2\x82", false, false},
      {"overlong slash", "\xc0\xaf", false, false},
      {"surrogate half", "\xed\xa0\x80", false, false},
      {"past U+10FFFF", "\xf4\x90\x80\x80", false, false},
      {"line break", "a\nb", true, true},
      {"escape sequence", "\x1b[2J", true, true},
      {"delete", "a\x7f", true, true},
      {"C1 control", "a\xc2\x85", true, true},
      {"line separator", "a\xe2\x80\xa8", true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(IsValidUtf8(c.text), c.utf8);
    EXPECT_EQ(HasControlCharacter(c.text), c.control);
    EXPECT_EQ(NameProblem(c.text).empty(), c.utf8 && !c.control);
  }
}

TEST(WireText, OutsideTextIsEscapedForOneLogLine) {
  EXPECT_EQ(Quoted("race"), "\"race\"");
  EXPECT_EQ(Quoted("a\"b\\c"), "\"a\\\"b\\\\c\"");
  EXPECT_EQ(Quoted("x\nrefused peer 1\x1b[2J"), "\"x\\nrefused peer 1\\x1b[2J\"");
  EXPECT_EQ(Quoted("\xff" "ok"), "\"\\xffok\"");
  EXPECT_EQ(Quoted("Zo\xc3\xab"), "\"Zo\xc3\xab\"");

  ServerLog log;
  log.Write("room created \"x\nrefused peer 1 (1.2.3.4:5): flood\r\x1b[31m\"");
  ASSERT_EQ(log.Lines().size(), 1u);
  EXPECT_EQ(log.Lines()[0], "room created \"x\\nrefused peer 1 (1.2.3.4:5): flood\\r\\x1b[31m\"");
}

TEST(WireText, NaNAndInfinitiesAreNotFinite) {
  EXPECT_TRUE(AllFinite(ValueList{1.5f, 2.0, std::int64_t(3), std::string("nan"), Value{}}));
  EXPECT_FALSE(AllFinite(ValueList{1.5f, std::nanf("")}));
  EXPECT_FALSE(AllFinite(ValueList{-std::numeric_limits<double>::infinity()}));
  EXPECT_FALSE(AllFinite(PropertyTable{{"speed", std::numeric_limits<float>::infinity()}}));
}

}  // namespace
}  // namespace moto::net
