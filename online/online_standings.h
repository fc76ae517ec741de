#pragma once

// The online race's finish line: it ranks the bikes on "Text (4)".."Text (7)" every frame from
// this phone's own copies (online_standings.cpp), and decides this phone's result when the first
// "Player" collider crosses it or the clock runs out (online_finish.cpp). No message announces a
// winner, so phones whose copies crossed in a different order name different winners.

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "frontend/touch_steering.h"
#include "online/race_player.h"
#include "platform/engine/fields.h"
#include "platform/engine/ui.h"
#include "platform/net/service_callbacks.h"
#include "race/race_clock.h"
#include "race/respawn.h"

namespace moto::online {

class wjyl : public net::ServiceCallbacks {
 public:
  MOTO_COMPONENT(wjyl)
  void Fields(FieldVisitor& v) override;
  void Update() override;
  void OnTriggerEnter(Collider& other) override;
  /// The connection to the server went in the race: the race ends here, with the reason.
  void OnDisconnected(std::string_view reason) override;

  Ref<Text> g;             ///< main result text
  Ref<Text> g1;            ///< second result line
  Ref<frontend::kz1> k;    ///< the steering stick's input block with the lock
  Ref<race::sj> t;         ///< the race clock
  Ref<race::wjsl> s;       ///< the respawn volume whose `m` empties the losers' second line
  bool w = false;          ///< race decided on this phone; freezes the order
  Ref<GameObject> ga, ga1, ga2, ga3;  ///< bike objects of slots 0..3, as last found
  int lb = 0, lb1 = 0, lb2 = 0, lb3 = 0;  ///< waypoint numbers of slots 0..3, as last read
  float d = 0, d1 = 0, d2 = 0, d3 = 0;    ///< distances of slots 0..3 to their waypoints, metres
  std::vector<float> n;    ///< sorted distances of the last group comparison
  std::vector<int> n1;     ///< sorted waypoint numbers of the last comparison by number
  float threshold = 0;     ///< distance matching tolerance, metres; set to 0.00001 every frame
  std::string m, m1, m2, m3;  ///< nick names of the owners of slots 0..3, as last read
  std::optional<RacePlayer> a, a1, a2, a3;  ///< owners of slots 0..3, as last read
  bool b = false;          ///< latch: the two-player order runs
  bool b1 = false;         ///< latch: the three-player order runs
  bool b2 = false;         ///< latch: the four-player order runs

  /// Shows "Nobody Wins" a frame after the clock ran out.
  Routine js();
  /// What a collider entering the finish does, given the collider's object.
  void Crossed(GameObject& other);

  static constexpr float kThreshold = 0.00001f;

 private:
  struct SlotRefs {
    Ref<GameObject>* object;
    int* lb;
    float* d;
    std::string* nick;
    std::optional<RacePlayer>* owner;
  };
  SlotRefs Slot(int i);
  void ClockStep();
  void RunOrder(int players);
  void Refresh(int players);
  void Place(int players);
  std::string Label(int place, int slot);
};

}  // namespace moto::online
