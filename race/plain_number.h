#pragma once

// Numbers shown on the race screen as a player reads them: a whole value without a decimal point
// ("5", "12"), anything else in its shortest exact form ("0.5").

#include <string>

namespace moto::race {

/// Writes `value` into `out`, reusing its storage (no allocation for short numbers).
void AssignPlainNumber(std::string& out, float value);

}  // namespace moto::race
