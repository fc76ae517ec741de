#pragma once

#include <ostream>

#include "game/phone.h"

namespace moto::apps {

struct DemoOptions {
  float seconds = 6.5f;     ///< game time to run
  float frameTime = 0.02f;  ///< fixed frame length, seconds
};

/// Loads the stick demo scene headless, drags the stick through a short script (as a thumb
/// would) and prints what the stick and its ramps did. Returns the exit code.
int RunStickDemo(const DemoOptions& options, const game::PhoneOptions& phone, std::ostream& out);

}  // namespace moto::apps
