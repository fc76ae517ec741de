#pragma once

// Records one phone's race as it runs: the recorder stands between the phone and its input
// source, listens to what the network delivers, and after every frame writes what the frame saw
// and a fold of the physics state (the whole state, object by object, once a second).

#include <cstdint>
#include <filesystem>
#include <memory>
#include <vector>
#include <string>

#include "platform/engine/input.h"
#include "platform/engine/ref.h"
#include "replay/race_state.h"
#include "replay/replay_file.h"

namespace moto {
class World;
class Button;
}
namespace moto::frontend {
class kz;
}

namespace moto::replay {

struct RecordInfo {
  std::string recordedBy;  ///< "moto race", "moto online", "moto play"
  std::string mode;        ///< "solo", "ai" or "online"
  int level = 0;           ///< 1 to 3; 0 online
  std::string player;      ///< who rides
};

class Recorder : public InputSource {
 public:
  /// Starts on `world` as it stands: between frames, right after its race scene loaded. Give the
  /// phone this recorder as its input source; it asks `inner` first.
  Recorder(World& world, const RecordInfo& info, InputSource* inner);
  ~Recorder() override;
  Recorder(const Recorder&) = delete;
  Recorder& operator=(const Recorder&) = delete;

  /// Creates the file and writes the header; false with `error()` set.
  bool Open(const std::filesystem::path& file);
  void Sample(World& world, InputState& state) override;
  /// After each of the phone's frames.
  void AfterFrame();
  /// Ends the file with how the race stands.
  bool Finish();
  /// Ends the file without a summary, as a run that stopped.
  void Abandon();

  const std::string& error() const { return writer_.error(); }
  std::int64_t frames() const { return frames_; }
  const Header& header() const { return header_; }
  /// How the race stood at Finish.
  const Summary& summary() const { return summary_; }
  World& world() const { return world_; }

 private:
  void Detach();

  World& world_;
  InputSource* inner_;
  Header header_;
  Writer writer_;
  Frame frame_;
  RaceWatch watch_;
  Summary summary_;
  std::int64_t frames_ = 0;
  std::size_t contentSeen_ = 0;
  std::int64_t lastCheckSecond_ = 0;
  std::vector<std::string> lastNames_;
  void HookButtons(World& world);

  Ref<frontend::kz> stick_;
  /// Buttons this recorder listens to; their listeners hold only a weak link to `clicks_`.
  std::vector<Ref<Button>> hooked_;
  std::size_t componentsSeen_ = 0;
  struct ClickLog {
    bool sampling = false;  // inside the input source: a press from outside the game
    std::vector<std::string> paths;
  };
  std::shared_ptr<ClickLog> clicks_ = std::make_shared<ClickLog>();
  bool tapped_ = false;
  bool finished_ = false;
};

}  // namespace moto::replay
