/*
 * Re-simulates a replay file and reports whether the race came out the same. RunReplay reads the
 * file, hands the read to the verifier together with an optional gravity hook, and prints the
 * outcome as JSON or text. The verdict then becomes the exit code, which the subcommand's callback
 * stores in the common options for the program to return.
 */
#include "apps/moto/replay_job.h"

#include <cstdio>
#include <iostream>

#include <nlohmann/json.hpp>

#include "apps/moto/command.h"
#include "platform/engine/world.h"
#include "platform/physics/physics_world.h"
#include "replay/replay_phone.h"

namespace moto::apps {
namespace {

const char* VerdictName(replay::Outcome::Verdict v) {
  switch (v) {
    case replay::Outcome::Verdict::Same: return "same";
    case replay::Outcome::Verdict::Differs: return "differs";
    case replay::Outcome::Verdict::CutShort: return "cut short";
    case replay::Outcome::Verdict::Refused: return "refused";
  }
  return "?";
}

int ExitCode(replay::Outcome::Verdict v) {
  switch (v) {
    case replay::Outcome::Verdict::Same: return 0;
    case replay::Outcome::Verdict::Differs: return 1;
    case replay::Outcome::Verdict::Refused: return 2;
    case replay::Outcome::Verdict::CutShort: return 3;
  }
  // A value outside the enum counts as refused, so it can never pass for success.
  return 2;
}

}  // namespace

int RunReplay(const ReplayJobOptions& options, const game::PhoneOptions& phone, std::ostream& out, std::ostream& err) {
  replay::ReplayOptions ro;
  ro.contentDir = phone.contentDir;
  if (options.gravity) {
    const float g = *options.gravity;
    // The hook runs inside Verify once the world is loaded and turns the downward figure into a
    // vector: 5 becomes (0, -5, 0). Without the option no hook is set and gravity is left alone.
    ro.afterLoad = [g](World& world) {
      if (auto* physics = PhysicsWorld::Find(world)) physics->SetGravity({0, -g, 0});
    };
  }
  const replay::ReadResult read = replay::ReadReplay(options.file);
  // A failed read is not caught here; Verify gets it too and turns it into a verdict. The header
  // is therefore used only behind hasHeader.
  const replay::Outcome o = replay::Verify(read, ro);
  const replay::Header& h = read.replay.header;
  // With no frames simulated there are no replay figures, and both reports leave that part out.
  const bool ran = o.frames > 0;
  if (options.json) {
    nlohmann::json j{{"file", options.file.string()}, {"status", VerdictName(o.verdict)},
                     {"file_status", replay::ReadStatusName(read.status)}, {"line", o.line}};
    if (read.hasHeader) {
      j["recorded_by"] = h.recordedBy;
      j["mode"] = h.mode;
      j["level"] = h.level;
      j["scene"] = h.scene;
      j["seed"] = h.seed;
      j["frame_length"] = h.frameLength;
      j["player"] = h.player;
    }
    if (ran) {
      j["frames"] = o.frames;
      j["race_seconds"] = o.raceSeconds;
      j["wall_seconds"] = o.wallSeconds;
      j["checks"] = o.checks;
      j["result"] = o.replayed.result;
      j["clock"] = o.replayed.clock;
      if (read.replay.summary) j["recorded_result"] = read.replay.summary->result;
    }
    // A negative frame means no mismatch was found; frame 0 is a real position and is reported.
    if (o.mismatch.frame >= 0) {
      j["first_different_frame"] = o.mismatch.frame;
      j["first_different_time"] = o.mismatch.time;
      j["first_different_object"] = o.mismatch.object;
    }
    out << j.dump() << "\n";
  } else {
    out << "replay " << options.file.string() << "\n";
    if (read.hasHeader) {
      char line[256];
      // Long names are cut to fit the buffer, which stays terminated. The temporary level string
      // lives until the call ends, so its c_str() is valid here.
      std::snprintf(line, sizeof line, "  recorded by %s: %s%s, scene \"%s\", seed %llu, %s, %.3f s frames\n",
                    h.recordedBy.c_str(), h.level > 0 ? ("level " + std::to_string(h.level) + " ").c_str() : "",
                    h.mode.c_str(), h.scene.c_str(), static_cast<unsigned long long>(h.seed), h.player.c_str(),
                    h.frameLength);
      out << line;
    }
    if (ran) {
      char line[256];
      // The factor is race time over wall time: 60 s replayed in 0.5 s prints 120x. A wall time of
      // zero prints 0x instead of dividing by it.
      std::snprintf(line, sizeof line, "  %lld frames, %.2f s of race re-simulated in %.2f s (%.0fx), %lld state hashes compared\n",
                    static_cast<long long>(o.frames), o.raceSeconds, o.wallSeconds,
                    o.wallSeconds > 0 ? o.raceSeconds / o.wallSeconds : 0.0, static_cast<long long>(o.checks));
      out << line;
      out << "  result: " << (o.replayed.result.empty() ? "(none)" : o.replayed.result) << "   clock " << o.replayed.clock;
      if (read.replay.summary)
        out << "   (recorded: " << (read.replay.summary->result.empty() ? "(none)" : read.replay.summary->result) << ", "
            << read.replay.summary->clock << ")";
      out << "\n";
    }
    (o.verdict == replay::Outcome::Verdict::Same ? out : err) << "moto replay: " << options.file.string() << ": " << o.line << "\n";
  }
  return ExitCode(o.verdict);
}

void AddReplayCommand(CLI::App& app, CommonOptions& common) {
  // Shared because the callback runs during parsing, after this function has returned. common is
  // captured by reference and must outlive the app.
  auto options = std::make_shared<ReplayJobOptions>();
  auto* cmd = app.add_subcommand("replay", "re-simulate a recorded race headless and check it is the same race");
  cmd->add_option("file", options->file, "the replay file (moto race/online/play --record)")->required()->check(kFileName);
  cmd->add_flag("--json", options->json, "print one JSON object");
  cmd->add_option("--gravity", options->gravity, "re-simulate under another gravity, m/s² (a change the checks must catch)");
  cmd->footer("Exit code: 0 same race, 1 differs (the first frame and object are named), 2 refused "
              "(not a replay, other format version, other content, damaged), 3 cut short.");
  cmd->callback([&common, options] { common.exitCode = RunReplay(*options, common.Phone(), std::cout, std::cerr); });
}

}  // namespace moto::apps
