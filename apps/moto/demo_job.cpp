/*
 * Plays a timed thumb script against the steering stick of a loaded scene and prints a table of
 * what the stick and its input values did. Each frame samples a ScriptedInput, whose lambda picks
 * the script step for the current game time and turns it into begin, drag and end calls on the
 * stick. The frame loop sets the lock fields once at three seconds and prints a row after selected
 * frames. The subcommand at the end fills the options and keeps the returned code as the exit
 * code.
 */
#include "apps/moto/demo_job.h"

#include <cstdio>
#include <string>

#include "frontend/touch_steering.h"
#include "game/registry.h"
#include "records/scene_names.h"

namespace moto::apps {
namespace {

/// The demo's thumb: where it holds the knob (as a fraction of the radius) at a given time.
struct ThumbStep {
  float from;  ///< seconds
  const char* what;
  bool touching;
  Vector2 deflection;
};

constexpr ThumbStep kScript[] = {
    {0.0f, "rest", false, {0, 0}},
    {0.4f, "push forward", true, {0.1f, 0.9f}},
    {1.0f, "forward and right", true, {0.75f, 0.65f}},
    {1.6f, "hard left", true, {-2.0f, 0.2f}},  // past the rim: the knob stays on it
    {2.2f, "pull back", true, {0, -0.8f}},
    {2.8f, "let go", false, {0, 0}},
};

const ThumbStep& StepAt(double t) {
  // The last step whose start has passed wins, so kScript must stay sorted by time: t = 1.2
  // matches 0.0, 0.4 and 1.0 and gives "forward and right".
  const ThumbStep* at = &kScript[0];
  for (const auto& s : kScript)
    if (t >= s.from) at = &s;
  return *at;
}

}  // namespace

int RunStickDemo(const DemoOptions& options, const game::PhoneOptions& phoneOptions, std::ostream& out) {
  ComponentRegistry registry;
  game::RegisterGameComponents(registry);
  auto phone = game::MakePhone(registry, phoneOptions);
  World& world = *phone;
  world.LoadSceneNow("StickDemo");

  GameObject* image = world.Find(scene_names::kStickObject);
  auto* input = image ? image->GetComponent<frontend::kz1>() : nullptr;
  if (!input || !input->stick()) {
    out << "the demo scene has no \"Image\" with a kz1 reading a stick\n";
    return 1;
  }
  frontend::kz& stick = *input->stick();
  const ThumbStep* current = nullptr;
  const float lockAt = 3.0f;  // the race rules' lock, as a countdown sets it

  ScriptedInput thumb([&](World& w, InputState&) {
    const ThumbStep& step = StepAt(w.time().time());
    if (!step.touching) {
      if (stick.dragging()) stick.EndDrag({0, 0});
    } else {
      if (!stick.dragging()) stick.BeginDrag({0, 0});
      stick.Drag(step.deflection * stick.mMaxRadius);
    }
    // Steps are compared by address, which works because StepAt returns references into the static
    // table. Starting from null makes the first step print too.
    if (&step != current) {
      current = &step;
      char line[96];
      std::snprintf(line, sizeof line, "%5.2f s  thumb: %s\n", w.time().time(), step.what);
      out << line;
    }
  });
  world.SetInputSource(&thumb);

  out << "Steering stick demo: " << options.seconds << " s of game time at " << options.frameTime * 1000
      << " ms a frame\n";
  out << "   time  moveDelta        w s a d    tw     ts     ta     td   lock  sc\n";
  // Adding 0.5 rounds to the nearest frame: 6.5 / 0.02 may come out just under 325 in floating
  // point, and plain truncation would drop a frame.
  const int frames = static_cast<int>(options.seconds / options.frameTime + 0.5f);
  bool locked = false;
  for (int i = 0; i < frames; ++i) {
    if (!locked && world.time().time() >= lockAt) {
      locked = true;
      input->sc = 0;
      input->sl = true;
      out << "        race rules lock the input (sl = true, sc = 0): the stick is ignored and the bike brakes\n";
    }
    world.Frame(options.frameTime);
    // Every 0.1 s while the thumb moves; every 0.5 s once the lock holds the stick.
    if (i % (locked ? 25 : 5) == 4) {
      // Rows are counted in frames, so i = 4 prints after five frames, 0.1 s at the default frame
      // length.
      char line[160];
      std::snprintf(line, sizeof line, "  %5.2f  (%5.2f, %5.2f)   %d %d %d %d  %5.2f  %5.2f  %5.2f  %5.2f   %s  %4.2f\n",
                    world.time().time(), stick.moveDelta.x, stick.moveDelta.y, input->w, input->s, input->a,
                    input->d, input->tw, input->ts, input->ta, input->td, input->sl ? "on " : "off", input->sc);
      out << line;
    }
  }
  // The thumb is destroyed before the phone, so the world must let go of it first.
  world.SetInputSource(nullptr);
  return 0;
}

}  // namespace moto::apps

#include "apps/moto/command.h"

namespace moto::apps {

void AddDemoCommand(CLI::App& app, CommonOptions& common) {
  // Shared, because the callback runs after this function has returned and needs the options
  // alive.
  auto options = std::make_shared<DemoOptions>();
  auto* cmd = app.add_subcommand("demo", "headless steering stick demo: drags the stick by script and prints the ramps");
  cmd->add_option("--seconds", options->seconds, "game seconds to run")->check(CLI::Range(1.0f, 600.0f));
  cmd->callback([&common, options] { common.exitCode = RunStickDemo(*options, common.Phone(), std::cout); });
}

}  // namespace moto::apps
