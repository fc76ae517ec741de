#include "race/race_clock.h"

#include <cstdio>

namespace moto::race {

void sj::Start() {
  Show();
  StartCoroutine(CountDown());
}

Routine sj::CountDown() {
  // The comparisons with exactly 0 elsewhere rely on t starting whole and losing exactly 1.
  while (t > 0) {
    co_await Seconds(1);
    if (!b) t -= 1;
    Show();
  }
}

namespace {

struct ClockChars {
  char text[32];
};

ClockChars FormatClock(float seconds) {
  const long whole = static_cast<long>(seconds);  // cut toward zero
  ClockChars out;
  std::snprintf(out.text, sizeof out.text, "%02ld:%02ld", whole / 60, whole % 60);
  return out;
}

}  // namespace

std::string sj::ClockText(float seconds) { return FormatClock(seconds).text; }

void sj::Show() {
  if (!visitBackTime) return;
  // Assigning from a stack buffer keeps the once-a-second tick free of heap allocations.
  visitBackTime->text.assign(FormatClock(t).text);
}

}  // namespace moto::race
