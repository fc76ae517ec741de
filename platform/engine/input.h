#pragma once

#include <array>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/math.h"

namespace moto {

class World;

enum class TouchPhase { Began, Moved, Stationary, Ended, Canceled };

struct Touch {
  int fingerId = 0;
  Vector2 position;       // screen pixels
  Vector2 deltaPosition;  // movement since the last frame, screen pixels
  TouchPhase phase = TouchPhase::Began;
};

/// What the input devices report for one frame. An input source fills it; the World then
/// derives the went-down-this-frame flags.
struct InputState {
  float vertical = 0;    // "Vertical", -1..1
  float horizontal = 0;  // "Horizontal", -1..1
  float mouseX = 0;      // "Mouse X", movement this frame
  float mouseY = 0;      // "Mouse Y"
  std::vector<std::string> keysHeld;  // names of keys held this frame ("j", "l", "g", "return", ...)
  std::vector<Touch> touches;
};

/// Something that produces input each frame: the desktop window, a script, a recorded run.
/// It may also act on the UI (drag the steering stick, press a button), as a finger would.
class InputSource {
 public:
  virtual ~InputSource() = default;
  virtual void Sample(World& world, InputState& state) = 0;
};

/// An input source driven by a function, for tests and headless runs.
class ScriptedInput : public InputSource {
 public:
  using Script = std::function<void(World&, InputState&)>;
  explicit ScriptedInput(Script script) : script_(std::move(script)) {}
  void Sample(World& world, InputState& state) override { script_(world, state); }

 private:
  Script script_;
};

/// The frame's input as components read it.
class Input {
 public:
  /// "Vertical", "Horizontal", "Mouse X" or "Mouse Y"; 0 for any other name.
  float GetAxis(std::string_view name) const;
  bool GetKey(std::string_view key) const;
  /// The key went down in this frame.
  bool GetKeyDown(std::string_view key) const;
  int touchCount() const { return static_cast<int>(state_.touches.size()); }
  const Touch& GetTouch(int index) const { return state_.touches.at(static_cast<std::size_t>(index)); }
  const InputState& state() const { return state_; }

 private:
  friend class World;
  /// Takes the new frame's state, keeping the previous keys to tell which went down.
  void Advance(InputState&& next);
  static std::string Normalize(std::string_view key);

  InputState state_;
  std::vector<std::string> previousKeys_;
};

}  // namespace moto
