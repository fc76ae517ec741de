// Text and numbers from outside: what counts as UTF-8, as a name, as finite, and how outside text
// is written into a log line.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/net/server_log.h"
#include "platform/net/wire_text.h"

namespace moto::net {
namespace {

// Checks how text and numbers from outside are judged and made fit to use. A table runs each
// sample through the UTF-8, control and invisible character tests, then holds NameProblem and
// CleanName to the same verdicts. The later tests cover escaping for the log, both in Quoted and
// in ServerLog::Write, and the search for non-finite numbers in lists and property tables.
TEST(WireText, NamesMustBeUtf8WithoutControlOrInvisibleCharacters) {
  // Rows without invisible characters leave out the last two fields. A literal is split after a
  // hex escape when the next letter is itself a hex digit, as in "\xa8" "Ann", or the A would be
  // read as part of the escape.
  const struct {
    const char* name;
    std::string text;
    bool utf8;
    bool control;
    bool invisible = false;
    std::string cleaned = "";  // what CleanName leaves of a text it changes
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
      // Shown as "Annexe.bin": the override turns everything after it around.
      {"right-to-left override", "Ann\xe2\x80\xaenib.exe", true, false, true, "Annnib.exe"},
      {"right-to-left mark", "Bob\xe2\x80\x8f", true, false, true, "Bob"},
      {"first-strong isolate", "\xe2\x81\xa8" "Ann", true, false, true, "Ann"},
      {"arabic letter mark", "a\xd8\x9c", true, false, true, "a"},
      {"zero width space", "An\xe2\x80\x8bn", true, false, true, "Ann"},
      {"byte order mark", "\xef\xbb\xbf" "Ann", true, false, true, "Ann"},
      {"soft hyphen", "An\xc2\xadn", true, false, true, "Ann"},
      {"hangul filler alone", "\xe3\x85\xa4", true, false, true, ""},
      {"tag characters", "Ann\xf3\xa0\x81\x81\xf3\xa0\x81\x82", true, false, true, "Ann"},
      // What scripts and emoji need to show at all.
      {"joined emoji", "\xf0\x9f\x91\xa8\xe2\x80\x8d\xf0\x9f\x91\xa9", true, false},
      {"emoji with its presentation selector", "\xe2\x9d\xa4\xef\xb8\x8f", true, false},
      {"persian with a non-joiner", "\xd9\x85\xdb\x8c\xe2\x80\x8c\xd8\xae\xd9\x88\xd8\xa7\xd9\x87\xd9\x85", true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(IsValidUtf8(c.text), c.utf8);
    EXPECT_EQ(HasControlCharacter(c.text), c.control);
    EXPECT_EQ(HasInvisibleCharacter(c.text), c.invisible);
    // A name is accepted exactly when all three tests pass, so NameProblem must not object to
    // anything they allow.
    EXPECT_EQ(NameProblem(c.text).empty(), c.utf8 && !c.control && !c.invisible);
    // An acceptable name must come back unchanged and one with invisible characters must match its
    // cleaned form. Broken UTF-8 and control characters are left to the check after the loop.
    if (c.invisible || (c.utf8 && !c.control)) {
      EXPECT_EQ(CleanName(c.text), c.invisible ? c.cleaned : c.text);
    }
  }
  // The line break, the escape byte and the stray 0x80 go, while the printable "[2J" behind the
  // escape stays.
  EXPECT_EQ(CleanName("a\nb\x1b[2J\x80"), "ab[2J");
}

TEST(WireText, OutsideTextIsEscapedForOneLogLine) {
  EXPECT_EQ(Quoted("race"), "\"race\"");
  EXPECT_EQ(Quoted("a\"b\\c"), "\"a\\\"b\\\\c\"");
  // Unescaped, the line break would let a peer's text pass for a log entry of its own.
  EXPECT_EQ(Quoted("x\nrefused peer 1\x1b[2J"), "\"x\\nrefused peer 1\\x1b[2J\"");
  // A byte that isn't valid UTF-8 is written as hex, while the valid two-byte letter below is kept
  // as it is.
  EXPECT_EQ(Quoted("\xff" "ok"), "\"\\xffok\"");
  EXPECT_EQ(Quoted("Zo\xc3\xab"), "\"Zo\xc3\xab\"");
  // The override is valid UTF-8 but would reorder the line on screen, so it appears as its code
  // point.
  EXPECT_EQ(Quoted("Ann\xe2\x80\xaenib.exe"), "\"Ann\\u202enib.exe\"");

  ServerLog log;
  // Write escapes control characters even in text that didn't go through Quoted, but leaves the
  // line's own quotes alone.
  log.Write("room created \"x\nrefused peer 1 (1.2.3.4:5): flood\r\x1b[31m\"");
  ASSERT_EQ(log.Lines().size(), 1u);
  EXPECT_EQ(log.Lines()[0], "room created \"x\\nrefused peer 1 (1.2.3.4:5): flood\\r\\x1b[31m\"");
}

TEST(WireText, NaNAndInfinitiesAreNotFinite) {
  // Only numbers can fail: the string "nan" and an empty Value both pass.
  EXPECT_TRUE(AllFinite(ValueList{1.5f, 2.0, std::int64_t(3), std::string("nan"), Value{}}));
  EXPECT_FALSE(AllFinite(ValueList{1.5f, std::nanf("")}));
  EXPECT_FALSE(AllFinite(ValueList{-std::numeric_limits<double>::infinity()}));
  EXPECT_FALSE(AllFinite(PropertyTable{{"speed", std::numeric_limits<float>::infinity()}}));
}

}  // namespace
}  // namespace moto::net
