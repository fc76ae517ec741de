/*
 * Turns a float into text through a stack buffer.
 */
#include "race/plain_number.h"

#include <charconv>

namespace moto::race {

void AssignPlainNumber(std::string& out, float value) {
  char buffer[32];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  // to_chars writes no terminator, so result.ptr marks the end.
  out.assign(buffer, result.ptr);
}

}  // namespace moto::race
