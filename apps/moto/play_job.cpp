#include "apps/moto/play_job.h"

#include <chrono>
#include <map>
#include <regex>
#include <thread>

#include "apps/moto/launch_seed.h"
#include "apps/moto/race_autopilot.h"
#include "apps/moto/race_tape.h"
#include "apps/moto/server_choice.h"
#include "bike/zelvo_torvane.h"
#include "game/registry.h"
#include "platform/engine/content_error.h"
#include "platform/net/network_client.h"
#include "platform/render/viewer.h"
#include "records/scene_names.h"

namespace moto::apps {
namespace {

/// The window's input first, then the script's keys, then the autopilot's hand on the stick, as
/// one source.
class PlayInput : public InputSource {
 public:
  PlayInput(InputSource& window, std::unique_ptr<InputSource>& autopilot, const std::multimap<int, std::string>& keys,
            const int& frame)
      : window_(window), autopilot_(autopilot), keys_(keys), frame_(frame) {}
  void Sample(World& world, InputState& state) override {
    window_.Sample(world, state);
    for (auto [it, end] = keys_.equal_range(frame_); it != end; ++it) state.keysHeld.push_back(it->second);
    if (autopilot_) autopilot_->Sample(world, state);
  }

 private:
  InputSource& window_;
  std::unique_ptr<InputSource>& autopilot_;
  const std::multimap<int, std::string>& keys_;
  const int& frame_;
};

/// "what@frame" pairs by frame; false with the bad one in `bad`.
bool ByFrame(const std::vector<std::string>& list, std::multimap<int, std::string>& out, std::string& bad) {
  for (const std::string& c : list) {
    const auto at = c.rfind('@');
    int frame = -1;
    if (at != std::string::npos) try {
        frame = std::stoi(c.substr(at + 1));
      } catch (const std::exception&) {
      }
    if (frame < 0) {
      bad = c;
      return false;
    }
    out.emplace(frame, c.substr(0, at));
  }
  return true;
}

/// "path@frame=text" triples by frame; false with the bad one in `bad`. The frame is the number
/// after the first '@' that digits and '=' follow: paths and texts may hold '@' and '=' themselves.
bool TypingByFrame(const std::vector<std::string>& list, std::multimap<int, std::pair<std::string, std::string>>& out,
                   std::string& bad) {
  static const std::regex form("^(.+?)@([0-9]{1,9})=(.*)$");
  for (const std::string& t : list) {
    std::smatch m;
    if (!std::regex_match(t, m, form)) {
      bad = t;
      return false;
    }
    out.emplace(std::stoi(m[2].str()), std::pair{m[1].str(), m[3].str()});
  }
  return true;
}

/// The rider's autopilot for whatever race the window shows: the rider's bike of a race against
/// the computer, or the one bike of a solo ride (the level's set-up decides which in its start).
class SceneAutopilot : public InputSource {
 public:
  void Sample(World& world, InputState& state) override {
    if (auto* client = net::NetworkClient::Find(world); client && client->inRoom() && world.sceneBuildIndex() == 1) {
      // Online, the bikes take their names from their owners' places: this phone's own is the
      // one it owns, whatever it is called this frame.
      for (auto* bike : world.FindObjectsOfType<bike::ZelvoTorvane>())
        if (bike->isMine() && !bike->computerRides()) return StickAutopilot(bike->gameObject().name).Sample(world, state);
      return;
    }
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

/// The scripted online player of `--room`, working the window's own widgets and keys (a key it
/// presses is held in the frame it is pressed); null without one.
std::unique_ptr<OnlineWindowScript> OnlineScriptFor(const PlayOptions& options, render::Viewer& viewer,
                                                    std::multimap<int, std::string>& keys, const int& frame) {
  if (options.room.empty()) return nullptr;
  OnlineScriptOptions o = options.online;
  o.room = options.room;
  return std::make_unique<OnlineWindowScript>(
      o, WidgetHand{[&viewer](const std::string& path) { viewer.ClickWidget(path); },
                    [&viewer](const std::string& path, const std::string& text) { viewer.TypeIntoWidget(path, text); },
                    [&keys, &frame](const std::string& key) { keys.emplace(frame, key); }});
}

/// Whether the phone's last connection was refused, unanswered or lost. A player at the window
/// reads the reason in the lobby's status line; the terminal gets it too, once for each
/// connection that ends that way.
class ConnectionWatch {
 public:
  void AfterFrame(World& world, bool tell, std::ostream& out) {
    net::NetworkClient* client = net::NetworkClient::Find(world);
    const bool failed = client && client->state() == net::ClientState::Disconnected && !client->session().disconnectCause().empty();
    if (failed && !failed_ && tell) out << "moto play: " << client->session().disconnectCause() << std::endl;
    failed_ = failed;
  }
  bool failed() const { return failed_; }

 private:
  bool failed_ = false;
};

/// Holds the frames of a run to at most `speedUp` times the game's 1/60 s (none when 0); a late
/// frame is not made up for by a burst of quick ones.
class FramePace {
 public:
  explicit FramePace(double speedUp) : speedUp_(speedUp), next_(std::chrono::steady_clock::now()) {}
  void Wait() {
    if (speedUp_ <= 0) return;
    next_ += std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(1.0 / 60.0 / speedUp_));
    next_ = std::max(next_, std::chrono::steady_clock::now());
    std::this_thread::sleep_until(next_);
  }

 private:
  double speedUp_;
  std::chrono::steady_clock::time_point next_;
};

}  // namespace

// The World is not needed here, since the bike is looked up at sampling time, when the scene has
// started.
std::unique_ptr<InputSource> MakeSceneAutopilot(World&) { return std::make_unique<SceneAutopilot>(); }

int RunPlay(const PlayOptions& options, const game::PhoneOptions& phoneOptions, std::ostream& out) {
  if (!options.replay.empty()) return RunReplayWindow(options, phoneOptions, out);
  ComponentRegistry registry;
  game::RegisterGameComponents(registry);
  auto phone = game::MakePhone(registry, phoneOptions);
  World& world = *phone;

  std::multimap<int, std::string> clicks, keys;
  if (std::string bad; !ByFrame(options.clicks, clicks, bad) || !ByFrame(options.keys, keys, bad)) {
    out << "moto play: --click wants object/path@frame and --key key@frame, not \"" << bad << "\"\n";
    return 2;
  }
  std::multimap<int, std::pair<std::string, std::string>> typing;
  if (std::string bad; !TypingByFrame(options.typing, typing, bad)) {
    out << "moto play: --type wants object/path@frame=text, not \"" << bad << "\"\n";
    return 2;
  }

  render::ViewerOptions viewerOptions;
  viewerOptions.width = options.width;
  viewerOptions.height = options.height;
  viewerOptions.audio = options.audio;
  render::Viewer viewer(viewerOptions);

  std::unique_ptr<InputSource> autopilot;
  int frame = 0;
  PlayInput input(viewer, autopilot, keys, frame);
  // Every race is recorded for the ghosts (and into --record); the kept ghosts live beside the
  // stored preferences.
  RaceTape tape(options.record, replay::GhostStore(replay::GhostStore::BesidePreferences(phoneOptions.prefsFile), world.settings().contentDir),
                input, out);
  world.onSceneLoaded = [&](World& w) {
    autopilot = options.autopilot ? options.autopilot(w) : nullptr;
    out << "scene: " << w.sceneName() << std::endl;  // watched as it goes
    tape.SceneLoaded(w);
    w.SetInputSource(&tape.input());
  };
  const std::string first = !options.scene.empty() ? options.scene : world.buildList().empty() ? "" : world.buildList().front();
  world.LoadSceneNow(first);

  std::unique_ptr<OnlineWindowScript> script = OnlineScriptFor(options, viewer, keys, frame);
  const bool scripted = options.frames > 0;
  // A scripted run against a server keeps well within the message rate the server allows a
  // phone, which it counts in wall time: a frame is never shown sooner than kWindowSpeedUp times
  // faster than the game's 1/60 s.
  constexpr double kWindowSpeedUp = 2.0;
  FramePace pace(scripted && options.server ? kWindowSpeedUp : 0);
  ConnectionWatch connection;
  auto last = std::chrono::steady_clock::now();
  for (; !scripted || frame < options.frames; ++frame) {
    if (!viewer.PumpEvents() || world.application().quitRequested) break;
    for (auto [it, end] = clicks.equal_range(frame); it != end; ++it) viewer.ClickWidget(it->second);
    for (auto [it, end] = typing.equal_range(frame); it != end; ++it) viewer.TypeIntoWidget(it->second.first, it->second.second);
    if (script) script->BeforeFrame(world, out);
    const auto now = std::chrono::steady_clock::now();
    const float dt = scripted ? 1.0f / 60.0f : std::chrono::duration<float>(now - last).count();
    last = now;
    world.Frame(dt);
    tape.AfterFrame(world);
    connection.AfterFrame(world, !script, out);
    replay::GhostRider* ghost = tape.ghost();
    viewer.SetGhost(ghost && ghost->visible ? &ghost->world() : nullptr, ghost ? ghost->bikeName() : std::string());
    if (scripted && frame < options.fastForward && frame < options.frames - 1 && !(script && script->done())) continue;
    const bool lastFrame = (scripted && frame == options.frames - 1) || (script && script->done());
    viewer.Render(world, dt, lastFrame && !options.screenshot.empty() ? std::filesystem::path(options.screenshot) : std::filesystem::path());
    if (script && script->done()) break;
    pace.Wait();
  }
  if (script) script->AtEnd(world, out);
  viewer.SetGhost(nullptr, {});
  tape.Close();
  world.SetInputSource(nullptr);
  world.onSceneLoaded = nullptr;
  out << "final scene: " << world.sceneName() << ", objects drawn: " << viewer.drawnObjects() << std::endl;
  if (script) return script->exitCode();
  return connection.failed() ? 1 : 0;
}

}  // namespace moto::apps

#include <iostream>

#include "apps/moto/command.h"

namespace moto::apps {

void AddPlayCommand(CLI::App& app, CommonOptions& common) {
  auto options = std::make_shared<PlayOptions>();
  auto* cmd = app.add_subcommand("play", "play in a window (SDL2 and OpenGL 3.3), from the menu or a named scene");
  cmd->add_option("--scene", options->scene, "scene to start in (default: the menu)")->check(kSceneName);
  cmd->add_option("--width", options->width, "window width, pixels")->check(CLI::Range(160, 7680));
  cmd->add_option("--height", options->height, "window height, pixels")->check(CLI::Range(120, 4320));
  cmd->add_option("--frames", options->frames, "scripted run: this many frames at 1/60 s, then quit")->check(CLI::PositiveNumber);
  cmd->add_option("--screenshot", options->screenshot, "PNG written after the last frame of a scripted run")->check(kFileName);
  cmd->add_option("--fast-forward", options->fastForward, "scripted run: simulate this many of its frames before drawing any")
      ->check(CLI::NonNegativeNumber);
  cmd->add_option("--click", options->clicks, "press a widget: object/path@frame (repeatable)");
  cmd->add_option("--type", options->typing, "type into an input field: object/path@frame=text (repeatable)");
  cmd->add_option("--key", options->keys, "hold a key for one frame: key@frame (repeatable)");
  cmd->add_option("--record", options->record, "record each race into this replay file (see moto replay)")
      ->check(kFileName);
  cmd->add_option("--replay", options->replay, "show a recorded race instead: space pauses, f faster, s slower")->check(kFileName);
  cmd->add_flag("!--no-audio", options->audio, "stay silent");
  cmd->add_flag_callback("--autopilot", [options] { options->autopilot = MakeSceneAutopilot; },
                         "the rider's bike is ridden by the autopilot's thumb on the stick");
  auto seed = std::make_shared<std::uint64_t>(0);
  CLI::Option* seedOption = cmd->add_option("--seed", *seed, "seed of the phone's random source (default: a new one at each launch)");
  auto server = std::make_shared<std::string>();
  auto keep = std::make_shared<bool>(false);
  cmd->add_option("--server", *server,
                  "HOST:PORT of a moto-server the lobby logs in to (several of one cluster: A,B; default: the kept one, "
                  "else a relay inside this program where a player is alone)")
      ->check(kServerAddress);
  cmd->add_flag("--keep-server", *keep, "keep --server (or, without it, forget the kept one) for later launches, in server.json beside the preferences");
  cmd->add_option("--room", options->room, "scripted online run: log in, join this room or create it, get ready, race");
  cmd->add_option("--players", options->online.players, "scripted online run: the master starts once this many are ready")
      ->check(CLI::Range(1, 4));
  cmd->add_option("--nick", options->online.nick, "scripted online run: the name typed at the login");
  cmd->add_flag("--siren-off-at-result", options->online.sirenOffAtResult,
                "scripted online run: press G (the siren) at the result, so the lamps are dark by the screenshot");
  cmd->callback([&common, options, seed, seedOption, server, keep] {
    game::PhoneOptions phone = common.Phone();
    phone.seed = seedOption->count() > 0 ? *seed : LaunchSeed();
    if (phone.prefsFile.empty()) {
      // A person's game keeps its settings between launches.
      const char* home = std::getenv("XDG_DATA_HOME");
      const char* user = std::getenv("HOME");
      if (home && *home) phone.prefsFile = std::filesystem::path(home) / "moto" / "prefs.json";
      else if (user && *user) phone.prefsFile = std::filesystem::path(user) / ".local/share/moto/prefs.json";
    }
    try {
      phone.serverAddress = ChooseServer(phone.prefsFile, *server, *keep);
    } catch (const ContentError& e) {
      std::cout << "moto play: " << e.what() << "\n";
      common.exitCode = 2;
      return;
    }
    options->server = !phone.serverAddress.empty();
    if (options->server) std::cout << "server: " << phone.serverAddress << "\n";
    common.exitCode = RunPlay(*options, phone, std::cout);
  });
}

}  // namespace moto::apps
