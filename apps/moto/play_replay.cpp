// `moto play --replay FILE`: a recorded race shown in the window, re-simulated as it goes.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>

#include "apps/moto/play_job.h"
#include "platform/render/viewer.h"
#include "replay/replay_phone.h"

namespace moto::apps {

// Returns 2 when the recording cannot be read or set up, 1 when the re-simulation differed from
// it, and 0 otherwise, even if the window is closed before the end.
int RunReplayWindow(const PlayOptions& options, const game::PhoneOptions& phoneOptions, std::ostream& out) {
  const replay::ReadResult read = replay::ReadReplay(options.replay);
  // A recording that was cut short is still shown if its header was read; its message is then
  // printed as a notice and the run goes on.
  if (read.status != replay::ReadStatus::Complete && !(read.status == replay::ReadStatus::CutShort && read.hasHeader)) {
    out << "moto play: " << options.replay << ": " << read.message << "\n";
    return 2;
  }
  if (read.status == replay::ReadStatus::CutShort) out << "moto play: " << options.replay << ": " << read.message << "\n";
  replay::ReplayOptions ro;
  ro.contentDir = phoneOptions.contentDir;
  replay::ReplayPhone phone(read.replay, ro);
  if (!phone.error().empty()) {
    out << "moto play: " << options.replay << ": " << phone.error() << "\n";
    return 2;
  }
  std::multimap<int, std::string> scriptedKeys;
  for (const std::string& k : options.keys)
    if (const auto at = k.rfind('@'); at != std::string::npos) scriptedKeys.emplace(std::atoi(k.c_str() + at + 1), k.substr(0, at));

  render::ViewerOptions viewerOptions;
  viewerOptions.width = options.width;
  viewerOptions.height = options.height;
  viewerOptions.audio = options.audio;
  viewerOptions.title = "moto replay";
  render::Viewer viewer(viewerOptions);
  out << "replay: " << read.replay.header.scene << ", " << phone.frameCount()
      << " frames (space pauses, f goes faster, s slower)\n";

  const bool scripted = options.frames > 0;
  // Stepping while the time plus half a frame is within the target keeps rounding in the summed
  // target from dropping or doubling a step. With 1/60 s frames at x1, a target of 0.0167 gives
  // one step from 0, and the next would need 0.025.
  const double halfFrame = 0.5 * read.replay.header.frameLength;
  double speed = 1, target = 0;
  bool paused = false;
  std::vector<std::string> before;
  auto last = std::chrono::steady_clock::now();
  // Without a frame count only closing the window ends the loop, so the last picture stays up
  // after the recording runs out.
  for (int frame = 0; !scripted || frame < options.frames; ++frame) {
    if (!viewer.PumpEvents()) break;
    // The window's keys steer the showing, never the race: the race has its own, recorded.
    viewer.DropPointerEvents();
    std::vector<std::string> keys = viewer.KeysHeld();
    for (auto [it, end] = scriptedKeys.equal_range(frame); it != end; ++it) keys.push_back(it->second);
    // True only in the first frame a key is held, so holding f doubles the speed once. `before`
    // must be replaced after the last of these checks.
    auto pressed = [&](const char* key) {
      return std::count(keys.begin(), keys.end(), key) > 0 && std::count(before.begin(), before.end(), key) == 0;
    };
    const double was = speed;
    const bool wasPaused = paused;
    if (pressed("space")) paused = !paused;
    if (pressed("f")) speed = std::min(16.0, speed * 2);
    if (pressed("s")) speed = std::max(0.125, speed / 2);
    if (speed != was || paused != wasPaused) {
      char line[64];
      std::snprintf(line, sizeof line, "replay: %s x%g at %.1f s\n", paused ? "paused," : "playing", speed, phone.time());
      out << line;
    }
    before = std::move(keys);

    const auto now = std::chrono::steady_clock::now();
    const float dt = scripted ? 1.0f / 60.0f : std::chrono::duration<float>(now - last).count();
    // Updated while paused too, otherwise resuming would add the whole pause to the target and
    // skip ahead.
    last = now;
    // Speed changes how many recorded frames are stepped per drawn one, never their length: at x4
    // a 1/60 s frame asks for about four steps, at x0.125 for one in eight.
    if (!paused) target += dt * speed;
    while (!phone.done() && phone.time() + halfFrame <= target) phone.Step();
    const bool lastFrame = scripted && frame == options.frames - 1;
    viewer.Render(phone.world(), paused ? 0.0f : dt,
                  lastFrame && !options.screenshot.empty() ? std::filesystem::path(options.screenshot) : std::filesystem::path());
  }
  char line[160];
  std::snprintf(line, sizeof line, "replayed %lld of %lld frames (%.1f s)\n", static_cast<long long>(phone.frame()),
                static_cast<long long>(phone.frameCount()), phone.time());
  out << line;
  // A negative frame means no difference was found.
  if (phone.mismatch().frame >= 0) {
    out << "moto play: " << options.replay << ": differs from frame " << phone.mismatch().frame << "\n";
    return 1;
  }
  return 0;
}

}  // namespace moto::apps
