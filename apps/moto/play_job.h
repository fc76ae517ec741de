#pragma once

#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "apps/moto/online_window_script.h"
#include "game/phone.h"
#include "platform/engine/input.h"

namespace moto::apps {

struct PlayOptions {
  std::string scene;        ///< empty: the first scene of the build list (the menu)
  int width = 1280;
  int height = 720;
  int frames = 0;           ///< > 0: a scripted run of that many frames at a fixed 1/60 s
  /// Frames of a scripted run simulated before the first one is drawn (to reach a late moment of
  /// a race quickly); they count toward `frames`.
  int fastForward = 0;
  std::string screenshot;   ///< written after the last frame of a scripted run
  /// Widgets to press, "object/path@frame", as a mouse click at the widget's centre.
  std::vector<std::string> clicks;
  /// Texts to type, "object/path@frame=text": a click into the input field, what it holds
  /// cleared, then the text typed, as a person at the keyboard would.
  std::vector<std::string> typing;
  /// Keys to hold for one frame, "key@frame", as if pressed on the keyboard.
  std::vector<std::string> keys;
  /// Replay file to record each race into (the second and later beside it, "-2", "-3", ...).
  std::string record;
  /// Replay file to show instead of playing: space pauses, f goes faster, s slower.
  std::string replay;
  bool audio = true;
  /// Makes the rider's autopilot for the loaded scene, or null; it runs after the window's input.
  std::function<std::unique_ptr<InputSource>(World&)> autopilot;
  /// Non-empty: a scripted online run through the window's lobby into this room (`online`).
  std::string room;
  OnlineScriptOptions online;
  /// A server is set (frames are paced so the phone never runs ahead of what the server allows).
  bool server = false;
};

/// Opens a window on one phone and plays: the window's frame drives the World with the real frame
/// time (physics keeps its fixed step). Returns the exit code.
int RunPlay(const PlayOptions& options, const game::PhoneOptions& phone, std::ostream& out);

/// Shows a recorded race in a window, re-simulated as it goes. Returns the exit code.
int RunReplayWindow(const PlayOptions& options, const game::PhoneOptions& phone, std::ostream& out);

/// An autopilot for `PlayOptions::autopilot`: it rides the rider's bike of each race scene loaded.
std::unique_ptr<InputSource> MakeSceneAutopilot(World& world);

}  // namespace moto::apps
