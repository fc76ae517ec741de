#include "apps/moto/play_job.h"

#include <chrono>
#include <map>

#include "apps/moto/race_autopilot.h"
#include "game/registry.h"
#include "platform/render/viewer.h"
#include "records/scene_names.h"

namespace moto::apps {
namespace {

/// The window's input first, then the autopilot's hand on the stick, as one source.
class PlayInput : public InputSource {
 public:
  PlayInput(InputSource& window, std::unique_ptr<InputSource>& autopilot) : window_(window), autopilot_(autopilot) {}
  void Sample(World& world, InputState& state) override {
    window_.Sample(world, state);
    if (autopilot_) autopilot_->Sample(world, state);
  }

 private:
  InputSource& window_;
  std::unique_ptr<InputSource>& autopilot_;
};

/// The rider's autopilot for whatever race the window shows: the rider's bike of a race against
/// the computer, or the one bike of a solo ride (the level's set-up decides which in its start).
class SceneAutopilot : public InputSource {
 public:
  void Sample(World& world, InputState& state) override {
    if (!pilot_) {
      const char* name = world.Find(scene_names::kRiderBike) ? scene_names::kRiderBike : scene_names::kComputerBike;
      if (!world.Find(name) || world.time().frameCount() < 2) return;  // not a race, or not started
      pilot_ = std::make_unique<StickAutopilot>(name);
    }
    pilot_->Sample(world, state);
  }

 private:
  std::unique_ptr<StickAutopilot> pilot_;
};

}  // namespace

std::unique_ptr<InputSource> MakeSceneAutopilot(World&) { return std::make_unique<SceneAutopilot>(); }

int RunPlay(const PlayOptions& options, const game::PhoneOptions& phoneOptions, std::ostream& out) {
  ComponentRegistry registry;
  game::RegisterGameComponents(registry);
  auto phone = game::MakePhone(registry, phoneOptions);
  World& world = *phone;

  std::multimap<int, std::string> clicks;
  for (const std::string& c : options.clicks) {
    const auto at = c.rfind('@');
    if (at == std::string::npos) {
      out << "moto play: --click wants object/path@frame, not \"" << c << "\"\n";
      return 2;
    }
    clicks.emplace(std::stoi(c.substr(at + 1)), c.substr(0, at));
  }

  render::ViewerOptions viewerOptions;
  viewerOptions.width = options.width;
  viewerOptions.height = options.height;
  viewerOptions.audio = options.audio;
  render::Viewer viewer(viewerOptions);

  std::unique_ptr<InputSource> autopilot;
  world.onSceneLoaded = [&](World& w) {
    autopilot = options.autopilot ? options.autopilot(w) : nullptr;
    out << "scene: " << w.sceneName() << "\n";
  };
  const std::string first = !options.scene.empty() ? options.scene : world.buildList().empty() ? "" : world.buildList().front();
  world.LoadSceneNow(first);
  PlayInput input(viewer, autopilot);
  world.SetInputSource(&input);

  const bool scripted = options.frames > 0;
  auto last = std::chrono::steady_clock::now();
  for (int frame = 0; !scripted || frame < options.frames; ++frame) {
    if (!viewer.PumpEvents() || world.application().quitRequested) break;
    for (auto [it, end] = clicks.equal_range(frame); it != end; ++it) viewer.ClickWidget(it->second);
    const auto now = std::chrono::steady_clock::now();
    const float dt = scripted ? 1.0f / 60.0f : std::chrono::duration<float>(now - last).count();
    last = now;
    world.Frame(dt);
    const bool lastFrame = scripted && frame == options.frames - 1;
    viewer.Render(world, dt, lastFrame && !options.screenshot.empty() ? std::filesystem::path(options.screenshot) : std::filesystem::path());
  }
  world.SetInputSource(nullptr);
  world.onSceneLoaded = nullptr;
  out << "final scene: " << world.sceneName() << ", objects drawn: " << viewer.drawnObjects() << "\n";
  return 0;
}

}  // namespace moto::apps

#include <iostream>

#include "apps/moto/command.h"

namespace moto::apps {

void AddPlayCommand(CLI::App& app, CommonOptions& common) {
  auto options = std::make_shared<PlayOptions>();
  auto* cmd = app.add_subcommand("play", "play in a window (SDL2 and OpenGL 3.3), from the menu or a named scene");
  cmd->add_option("--scene", options->scene, "scene to start in (default: the menu)");
  cmd->add_option("--width", options->width, "window width, pixels")->check(CLI::Range(160, 7680));
  cmd->add_option("--height", options->height, "window height, pixels")->check(CLI::Range(120, 4320));
  cmd->add_option("--frames", options->frames, "scripted run: this many frames at 1/60 s, then quit")->check(CLI::PositiveNumber);
  cmd->add_option("--screenshot", options->screenshot, "PNG written after the last frame of a scripted run");
  cmd->add_option("--click", options->clicks, "press a widget: object/path@frame (repeatable)");
  cmd->add_flag("!--no-audio", options->audio, "stay silent");
  cmd->add_flag_callback("--autopilot", [options] { options->autopilot = MakeSceneAutopilot; },
                         "the rider's bike is ridden by the autopilot's thumb on the stick");
  cmd->callback([&common, options] {
    game::PhoneOptions phone = common.Phone();
    if (phone.prefsFile.empty()) {
      // A person's game keeps its settings between launches.
      const char* home = std::getenv("XDG_DATA_HOME");
      const char* user = std::getenv("HOME");
      if (home && *home) phone.prefsFile = std::filesystem::path(home) / "moto" / "prefs.json";
      else if (user && *user) phone.prefsFile = std::filesystem::path(user) / ".local/share/moto/prefs.json";
    }
    common.exitCode = RunPlay(*options, phone, std::cout);
  });
}

}  // namespace moto::apps
