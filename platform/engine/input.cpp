/*
 * Answers components' questions about the current frame's axes and keys. Advance installs each new
 * frame and keeps the previous frame's key names, and GetKeyDown compares the two. Key names match
 * regardless of case, with previous names stored already lowercased.
 */
#include "platform/engine/input.h"

#include <algorithm>
#include <cctype>

namespace moto {

float Input::GetAxis(std::string_view name) const {
  if (name == "Vertical") return state_.vertical;
  if (name == "Horizontal") return state_.horizontal;
  if (name == "Mouse X") return state_.mouseX;
  if (name == "Mouse Y") return state_.mouseY;
  return 0;
}

std::string Input::Normalize(std::string_view key) {
  std::string k(key);
  for (char& c : k) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return k;
}

bool Input::GetKey(std::string_view key) const {
  for (const auto& k : state_.keysHeld)
    if (k.size() == key.size() && std::equal(k.begin(), k.end(), key.begin(), [](char a, char b) {
          return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
        }))
      return true;
  return false;
}

bool Input::GetKeyDown(std::string_view key) const {
  // True only in the first frame of a press: "J" held now and "j" held in the previous frame count
  // as the same key, so the result is false.
  if (!GetKey(key)) return false;
  const std::string k = Normalize(key);
  return std::find(previousKeys_.begin(), previousKeys_.end(), k) == previousKeys_.end();
}

void Input::Advance(InputState&& next) {
  previousKeys_.clear();
  // Must run before the swap, while state_ still holds the old frame; afterwards every held key
  // would look as if it had been down already.
  for (const auto& k : state_.keysHeld) previousKeys_.push_back(Normalize(k));
  // Swap so the vectors' storage is reused frame after frame.
  std::swap(state_, next);
  // Only the two steering axes are limited, so a source reporting 1.5 reads as 1; mouse movement
  // passes through unchanged.
  state_.vertical = std::clamp(state_.vertical, -1.0f, 1.0f);
  state_.horizontal = std::clamp(state_.horizontal, -1.0f, 1.0f);
}

}  // namespace moto
