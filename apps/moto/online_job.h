#pragma once

// `moto online`: N phones (1 to 4) in one process meet through the menu's lobby as players would
// (login, the first creates a room, the others join it from the room list, all declare ready,
// the master starts) and ride the online race, each phone's bike driven through its own steering
// stick, until every phone has its result.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "game/phone.h"
#include "platform/engine/registry.h"
#include "platform/engine/world.h"
#include "platform/net/fault_shim.h"

namespace moto::net {
class LocalRelay;
class NetworkClient;
}  // namespace moto::net

namespace moto::apps {

struct OnlineOptions {
  int players = 2;            ///< phones in the room, 1 to 4
  std::string server;         ///< "host:port" of a moto-server; empty starts one in this process
  std::uint64_t seed = 1;
  bool json = false;          ///< one JSON object instead of the text report
  bool realtime = false;      ///< pace frames by the wall clock instead of running ahead of it
  float frameTime = 0.02f;    ///< game seconds per frame
  float maxSeconds = 330;     ///< game seconds in the race after which the run gives up
  std::string record;         ///< folder to record each phone's race into (phone1.replay, ...); empty: none
  /// Losses and delays on every phone's link, both ways (each phone draws its own).
  net::FaultProfile faults;
};

/// What one phone saw.
struct OnlinePhoneReport {
  std::string nick;
  std::int64_t actor = 0;
  bool master = false;
  std::string scene;                     ///< the race scene the phone rode
  std::string result;                    ///< the main result text at the end
  std::string secondLine;                ///< the second result line at the end
  std::vector<std::string> standings;    ///< "Text (4)".."Text (7)" at the end
  std::map<std::int64_t, std::string> bikeNames;  ///< actor number -> bike object name here
  std::vector<std::string> countdown;    ///< each different countdown text, in order
  bool countedDown = false;              ///< a bike copy on this phone ran the countdown
};

struct OnlineReport {
  int players = 0;
  bool finished = false;                 ///< every phone reached a result
  double raceSeconds = 0;                ///< game seconds from the race scene to the last result
  double wallSeconds = 0;
  std::vector<OnlinePhoneReport> phones;
};

/// The phones of one run and their frame loop; tests drive it step by step.
class OnlineSession {
 public:
  OnlineSession(const OnlineOptions& options, const game::PhoneOptions& phone);
  ~OnlineSession();

  /// Why the session cannot run (no relay, bad options); empty when it can.
  const std::string& error() const { return error_; }
  int count() const { return static_cast<int>(phones_.size()); }
  World& world(int i) const;
  net::NetworkClient& client(int i) const;
  const std::string& nick(int i) const;

  /// Runs one frame on every phone, then lets the network catch up.
  void Step();
  /// Steps until `done` holds; false after `maxFrames` frames without it.
  bool StepUntil(const std::function<bool()>& done, int maxFrames);

  /// Login, room, ready check and start, through the lobby's controls; false with `why` set when
  /// a step did not happen in time.
  bool GatherAndStart(std::string& why);
  /// Rides until every phone has a result (or the race time runs out); true when all have one.
  bool Race(const std::function<void(int phone, const std::string& line)>& onLine = {});
  /// Whether phone i shows a result.
  bool HasResult(int i) const;
  /// What phone i shows now.
  OnlinePhoneReport Report(int i) const;
  /// Phone i stops, as if switched off, without a word to the server; the others go on.
  void Abandon(int i);
  /// Phone i leaves the room for good and closes its connection, as an app that quits, then
  /// stops; the others go on.
  void Disconnect(int i);
  bool abandoned(int i) const;

  double raceSeconds() const { return raceSeconds_; }
  /// Ends every phone's recording with how its race stands; false with `why` set when one could
  /// not be written.
  bool FinishRecordings(std::string& why);

  /// Most game seconds per wall second against the embedded relay, whose message allowance is
  /// scaled to match, and against a separate server with the default allowance of 60 messages
  /// a second (a phone sends about 20 a game second).
  static constexpr double kEmbeddedSpeedUp = 40;
  static constexpr double kServerSpeedUp = 2.5;
  /// Most game seconds per wall second while the links have losses or delays.
  static constexpr double kFaultSpeedUp = 5;

 private:
  struct Phone;
  /// Frames one lobby step may take.
  static constexpr int kLobbyStepFrames = 3000;
  /// A lossy link retries with growing pauses (seconds, after a few losses in a row): each lobby
  /// step waits this many times longer there.
  static constexpr int kFaultLobbyPatience = 4;
  bool StartEmbeddedRelay(game::PhoneOptions& base);
  bool AddPhone(int i, const game::PhoneOptions& base);
  /// Records phone's race into `file`, from the moment its race scene comes in.
  void RecordRaceOf(Phone& phone, const std::filesystem::path& file);
  // The steps of GatherAndStart, in their order.
  bool LogIn(std::string& why);
  bool CreateRoom(const std::string& room, std::string& why);
  bool JoinListedRoom(int i, const std::string& room, std::string& why);
  bool AgreeOnPlayers(std::string& why);
  bool ReadyAndStart(std::string& why);

  OnlineOptions options_;
  std::string error_;
  ComponentRegistry registry_;
  std::unique_ptr<net::LocalRelay> relay_;
  std::vector<std::unique_ptr<Phone>> phones_;
  double raceSeconds_ = 0;
  std::int64_t frames_ = 0;
  double wallStart_ = 0;
  double speedUp_ = 1;
  int lobbyStepFrames_ = kLobbyStepFrames;
};

/// Runs the whole job and writes its report; exit code 0 when every phone reached a result,
/// 1 when not, 2 for bad options or content.
int RunOnline(const OnlineOptions& options, const game::PhoneOptions& phone, std::ostream& out);

}  // namespace moto::apps
