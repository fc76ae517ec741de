#pragma once

// The scripted online player of `moto play`: it logs in, joins the named room or creates it,
// declares ready, starts the race as the master once enough players are ready, and watches the
// race to its result. Every action is a press on (or typing into) one of the window's widgets,
// the way a mouse takes; it never calls the lobby or the service client itself.

#include <functional>
#include <ostream>
#include <string>

namespace moto {
class World;
}

namespace moto::apps {

struct OnlineScriptOptions {
  std::string room;   ///< the room to join, or to create when nobody has made it yet
  int players = 2;    ///< the master starts once this many players are in the room and ready
  std::string nick;   ///< typed into the login's name field; empty keeps what the field offers
  /// Frames the window stays after its result, so the others' copies of its bike can cross too.
  int framesAfterResult = 300;
  /// At the result, press the siren key once while this phone's own bike's siren is on. Every
  /// bike of the phone answers the key, and a flashing pass ends dark well within
  /// `framesAfterResult`, so a last picture shows the paints without red or blue flashes lighting
  /// the road.
  bool sirenOffAtResult = false;
};

/// The widgets the script presses, by object path, as the window's pointer would, and the keys
/// it presses, as the window's keyboard would.
struct WidgetHand {
  std::function<void(const std::string& path)> click;
  std::function<void(const std::string& path, const std::string& text)> type;
  /// Holds the key down through the coming frame.
  std::function<void(const std::string& key)> key;
};

class OnlineWindowScript {
 public:
  OnlineWindowScript(OnlineScriptOptions options, WidgetHand hand) : options_(std::move(options)), hand_(std::move(hand)) {}

  /// Looks at the phone before a frame and queues that frame's presses; writes the result line
  /// and any failure to `out`.
  void BeforeFrame(World& world, std::ostream& out);

  /// The run is over: its result was shown long enough, or it failed.
  bool done() const { return done_; }
  /// 0 after a result, 1 after a failure (refused, unreachable, connection lost, stuck).
  int exitCode() const { return exitCode_; }
  /// Says why the run ended without a result after its last frame, if it did.
  void AtEnd(World& world, std::ostream& out);

 private:
  enum class Step { Menu, LoggingIn, InLobby, Creating, Joining, InRoom, Starting, Racing, Finished };
  void Fail(std::ostream& out, const std::string& why);
  void Lobby(World& world);
  void Room(World& world);

  OnlineScriptOptions options_;
  WidgetHand hand_;
  Step step_ = Step::Menu;
  int frame_ = 0;
  int stepFrame_ = 0;     // frame at which the current step began
  int resultFrame_ = 0;
  bool loggedIn_ = false;
  bool done_ = false;
  int exitCode_ = 0;
  std::string result_;
};

}  // namespace moto::apps
