// The online running order: every pattern of equal and unequal waypoint numbers for two to four
// bikes, the tie rules of a pair, and the matching of a group of three or four by distance.

#include <gtest/gtest.h>

#include <array>
#include <string>

#include "online/standings_placing.h"

namespace moto::online {
namespace {

constexpr float kThreshold = 0.00001f;

struct Case {
  const char* pattern;
  int players;
  std::array<int, 4> lb;
  std::array<float, 4> d;
  std::array<int, 4> lines;  // slot shown on each line, -1 for none
};

std::string Lines(const Placing& p, int players) {
  std::string s;
  for (int k = 0; k < players; ++k) s += std::to_string(p.line[static_cast<std::size_t>(k)]) + " ";
  return s;
}

class EveryPattern : public ::testing::TestWithParam<Case> {};

TEST_P(EveryPattern, PlacesTheBikesOnTheirLines) {
  const Case& c = GetParam();
  const Placing p = PlaceOrder(c.players, c.lb, c.d, kThreshold);
  Placing expected;
  expected.line = c.lines;
  EXPECT_EQ(Lines(p, c.players), Lines(expected, c.players)) << c.pattern;
}

INSTANTIATE_TEST_SUITE_P(
    OnlineStandings, EveryPattern,
    ::testing::Values(
        // Two bikes.
        Case{"2: different, slot 1 ahead", 2, {3, 5, 0, 0}, {1, 9, 0, 0}, {1, 0, -1, -1}},
        Case{"2: different, slot 0 ahead", 2, {6, 5, 0, 0}, {9, 1, 0, 0}, {0, 1, -1, -1}},
        Case{"2: equal, smaller distance up", 2, {4, 4, 0, 0}, {12, 7, 0, 0}, {1, 0, -1, -1}},
        Case{"2: equal, slot 0 closer", 2, {4, 4, 0, 0}, {7, 12, 0, 0}, {0, 1, -1, -1}},
        // Three bikes.
        Case{"3: all equal", 3, {4, 4, 4, 0}, {30, 10, 20, 0}, {1, 2, 0, -1}},
        Case{"3: pair 0+1 ahead of 2", 3, {5, 5, 4, 0}, {9, 3, 1, 0}, {1, 0, 2, -1}},
        Case{"3: 2 ahead of pair 0+1", 3, {5, 5, 6, 0}, {3, 9, 50, 0}, {2, 0, 1, -1}},
        Case{"3: pair 0+2 ahead of 1", 3, {7, 2, 7, 0}, {5, 1, 6, 0}, {0, 2, 1, -1}},
        Case{"3: 1 ahead of pair 0+2", 3, {7, 9, 7, 0}, {6, 1, 5, 0}, {1, 2, 0, -1}},
        Case{"3: pair 1+2 ahead of 0", 3, {1, 3, 3, 0}, {0, 8, 2, 0}, {2, 1, 0, -1}},
        Case{"3: 0 ahead of pair 1+2", 3, {4, 3, 3, 0}, {9, 2, 8, 0}, {0, 1, 2, -1}},
        Case{"3: all different", 3, {2, 9, 5, 0}, {1, 1, 1, 0}, {1, 2, 0, -1}},
        // Four bikes.
        Case{"4: all equal", 4, {6, 6, 6, 6}, {4, 1, 3, 2}, {1, 3, 2, 0}},
        Case{"4: 0+1+2 ahead of 3", 4, {6, 6, 6, 5}, {4, 1, 3, 0}, {1, 2, 0, 3}},
        Case{"4: 3 ahead of 0+1+2", 4, {6, 6, 6, 8}, {4, 1, 3, 99}, {3, 1, 2, 0}},
        Case{"4: 0+1+3 ahead of 2", 4, {6, 6, 2, 6}, {3, 2, 0, 1}, {3, 1, 0, 2}},
        Case{"4: 2 ahead of 0+1+3", 4, {6, 6, 9, 6}, {3, 2, 0, 1}, {2, 3, 1, 0}},
        Case{"4: 0+2+3 ahead of 1", 4, {6, 1, 6, 6}, {1, 0, 2, 3}, {0, 2, 3, 1}},
        Case{"4: 1 ahead of 0+2+3", 4, {6, 7, 6, 6}, {1, 0, 2, 3}, {1, 0, 2, 3}},
        Case{"4: 1+2+3 ahead of 0", 4, {3, 8, 8, 8}, {0, 5, 4, 6}, {2, 1, 3, 0}},
        Case{"4: 0 ahead of 1+2+3", 4, {9, 8, 8, 8}, {0, 5, 4, 6}, {0, 2, 1, 3}},
        Case{"4: pairs 0+1 over 2+3", 4, {5, 5, 4, 4}, {2, 1, 1, 2}, {1, 0, 2, 3}},
        Case{"4: pairs 2+3 over 0+1", 4, {4, 4, 5, 5}, {2, 1, 1, 2}, {2, 3, 1, 0}},
        Case{"4: pairs 0+2 over 1+3", 4, {5, 4, 5, 4}, {3, 3, 1, 1}, {2, 0, 3, 1}},
        Case{"4: pairs 1+3 over 0+2", 4, {4, 5, 4, 5}, {1, 1, 3, 3}, {1, 3, 0, 2}},
        Case{"4: pairs 0+3 over 1+2", 4, {5, 4, 4, 5}, {1, 2, 1, 2}, {0, 3, 2, 1}},
        Case{"4: pairs 1+2 over 0+3", 4, {4, 5, 5, 4}, {1, 2, 1, 2}, {2, 1, 0, 3}},
        Case{"4: pair 0+1 first, singles 2 and 3 after", 4, {7, 7, 5, 3}, {2, 1, 0, 0}, {1, 0, 2, 3}},
        Case{"4: single 3, pair 0+2, single 1", 4, {6, 2, 6, 9}, {1, 0, 2, 0}, {3, 0, 2, 1}},
        Case{"4: singles 0 and 1 ahead of pair 2+3", 4, {9, 8, 3, 3}, {0, 0, 5, 4}, {0, 1, 3, 2}},
        Case{"4: pair 1+3 between singles", 4, {9, 5, 1, 5}, {0, 6, 0, 4}, {0, 3, 1, 2}},
        Case{"4: all different", 4, {3, 1, 4, 2}, {0, 0, 0, 0}, {2, 0, 3, 1}}));

TEST(OnlineStandingsTies, APairWithExactlyEqualDistancesPutsTheHigherSlotUp) {
  struct Tie {
    int players;
    std::array<int, 4> lb;
    std::array<int, 4> lines;
  };
  for (const Tie& t : {
           Tie{2, {4, 4, 0, 0}, {1, 0, -1, -1}},   // slots 0+1: slot 1 up
           Tie{3, {4, 2, 4, 0}, {2, 0, 1, -1}},    // slots 0+2: slot 2 up
           Tie{3, {1, 4, 4, 0}, {2, 1, 0, -1}},    // slots 1+2 in a race of three: slot 2 up
           Tie{4, {6, 6, 3, 1}, {1, 0, 2, 3}},     // 0+1 with two singles: slot 1 up
           Tie{4, {2, 7, 7, 9}, {3, 2, 1, 0}},     // 1+2 with two singles: slot 2 up
           Tie{4, {5, 3, 3, 5}, {3, 0, 1, 2}},     // 1+2 while 0+3 pair: slot 1 up, and 3 over 0
           Tie{4, {5, 5, 3, 3}, {1, 0, 3, 2}},     // 0+1 over 2+3: the higher slot of each up
       }) {
    const Placing p = PlaceOrder(t.players, t.lb, {2.5f, 2.5f, 2.5f, 2.5f}, kThreshold);
    Placing expected;
    expected.line = t.lines;
    EXPECT_EQ(Lines(p, t.players), Lines(expected, t.players)) << "numbers " << t.lb[0] << t.lb[1] << t.lb[2] << t.lb[3];
  }
}

TEST(OnlineStandingsTies, TwoBikesOfAGroupWithinTheToleranceShareTwoLinesAndTheEarlierSlotVanishes) {
  // Slots 0 and 2 differ by less than the tolerance: both match the first two entries, and the
  // later slot's label is written last on both lines.
  const Placing three = PlaceOrder(3, {5, 5, 5, 0}, {10.0f, 20.0f, 10.000004f, 0}, kThreshold);
  EXPECT_EQ(Lines(three, 3), "2 2 1 ");
  ASSERT_EQ(three.n.size(), 3u);
  EXPECT_EQ(three.n.front(), 10.0f);
  EXPECT_EQ(three.n.back(), 20.0f);
  const Placing four = PlaceOrder(4, {5, 5, 5, 5}, {7, 7, 1, 9}, kThreshold);
  EXPECT_EQ(Lines(four, 4), "2 1 1 3 ") << "exactly equal distances match each other too";
  // Apart by more than the tolerance, each keeps its own line.
  EXPECT_EQ(Lines(PlaceOrder(3, {5, 5, 5, 0}, {10.0f, 20.0f, 10.0001f, 0}, kThreshold), 3), "0 2 1 ");
}

TEST(OnlineStandingsTies, TheComparisonListsHoldWhatWasLastCompared) {
  const Placing byNumber = PlaceOrder(4, {7, 7, 2, 4}, {1, 2, 0, 0}, kThreshold);
  EXPECT_FALSE(byNumber.groupCompared);
  ASSERT_TRUE(byNumber.numbersCompared);
  EXPECT_EQ(byNumber.n1, (std::vector<int>{2, 4, 7})) << "the pair's number stands once";
  const Placing pairs = PlaceOrder(4, {7, 7, 2, 2}, {1, 2, 0, 3}, kThreshold);
  EXPECT_FALSE(pairs.numbersCompared);
  EXPECT_FALSE(pairs.groupCompared);
  // Slots never found hold number 0 and distance 0: a group whose matching fills every line.
  const Placing unnamed = PlaceOrder(4, {0, 0, 0, 0}, {0, 0, 0, 0}, kThreshold);
  EXPECT_EQ(Lines(unnamed, 4), "3 3 3 3 ");
}

}  // namespace
}  // namespace moto::online
