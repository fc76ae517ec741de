#include "online/standings_placing.h"

#include <algorithm>
#include <cmath>

namespace moto::online {
namespace {

/// The two places of a pair: the strictly smaller distance goes up. On exactly equal distances
/// the higher slot goes up, except slots 1 and 2 when, in a race of four, slots 0 and 3 are the
/// other pair: then slot 1 does.
void PlacePair(int first, int second, int top, bool zeroAndThreePaired, const std::array<float, 4>& d, Placing& out) {
  int upper = second, lower = first;  // the higher slot, for exact ties
  if (d[first] < d[second]) {
    upper = first;
    lower = second;
  } else if (d[second] < d[first]) {
    upper = second;
    lower = first;
  } else if (first == 1 && second == 2 && zeroAndThreePaired) {
    upper = 1;
    lower = 2;
  }
  out.line[top] = upper;
  out.line[top + 1] = lower;
}

/// A group of three or four: every bike whose distance lies within the tolerance of the q-th
/// smallest distance is written to the group's q-th line, in slot order.
void PlaceGroup(const std::vector<int>& group, int top, const std::array<float, 4>& d, float threshold, Placing& out) {
  out.n.clear();
  for (int slot : group) out.n.push_back(d[slot]);
  std::sort(out.n.begin(), out.n.end());
  out.groupCompared = true;
  for (std::size_t q = 0; q < out.n.size(); ++q)
    for (int slot : group)
      if (std::fabs(d[slot] - out.n[q]) < threshold) out.line[top + static_cast<int>(q)] = slot;
}

}  // namespace

Placing PlaceOrder(int players, const std::array<int, 4>& lb, const std::array<float, 4>& d, float threshold) {
  Placing out;
  players = std::clamp(players, 0, 4);
  // Groups of equal waypoint numbers, greatest number first; slots stay in slot order inside.
  std::vector<int> numbers;
  for (int s = 0; s < players; ++s)
    if (std::find(numbers.begin(), numbers.end(), lb[s]) == numbers.end()) numbers.push_back(lb[s]);
  std::sort(numbers.begin(), numbers.end());
  if (numbers.size() >= 3) {
    out.n1 = numbers;
    out.numbersCompared = true;
  }
  const bool zeroAndThreePaired = players == 4 && lb[0] == lb[3] && lb[1] == lb[2] && lb[0] != lb[1];
  int top = 0;
  for (auto it = numbers.rbegin(); it != numbers.rend(); ++it) {
    std::vector<int> group;
    for (int s = 0; s < players; ++s)
      if (lb[s] == *it) group.push_back(s);
    if (group.size() == 1) out.line[top] = group[0];
    else if (group.size() == 2) PlacePair(group[0], group[1], top, zeroAndThreePaired, d, out);
    else PlaceGroup(group, top, d, threshold, out);
    top += static_cast<int>(group.size());
  }
  return out;
}

}  // namespace moto::online
