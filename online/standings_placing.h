#pragma once

// The running order of two to four online bikes: a greater waypoint number is ahead; at the same
// number the smaller distance to it is ahead. Bikes with equal numbers form a group; groups go
// greatest number first on consecutive lines, and inside a group a pair is ordered by distance
// with fixed tie rules, while a group of three or four is matched line by line against its
// sorted distances (so two bikes closer than the tolerance both land on the same lines).

#include <array>
#include <vector>

namespace moto::online {

struct Placing {
  /// For each place line 0..3, the slot written last to it; -1 when none was written.
  std::array<int, 4> line{-1, -1, -1, -1};
  bool groupCompared = false;   ///< a group of three or four was matched; `n` holds its distances
  std::vector<float> n;         ///< its distances, sorted ascending
  bool numbersCompared = false; ///< three or more different waypoint numbers; `n1` holds them
  std::vector<int> n1;          ///< those numbers, each once, sorted ascending
};

/// Places slots 0..players-1 (players 2..4) by their waypoint numbers `lb` and distances `d`.
Placing PlaceOrder(int players, const std::array<int, 4>& lb, const std::array<float, 4>& d, float threshold);

}  // namespace moto::online
