#pragma once

#include <stdexcept>
#include <string>

namespace moto {

/// A scene, template or settings file that cannot be used. The message names the file, the
/// object path and the field, so a person can find the fault without a debugger.
class ContentError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace moto
