// The joined room: player rows, the ready toggles, the start control on the master client, the
// rows of players still in a race, the master switch and the room screen rebuilt on return.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/online/lobby_fixture.h"

namespace moto::online::test {
namespace {

using ::testing::ElementsAre;

const bool* Ready(const net::Player& p, const char* key = "IsPlayerReady") {
  const net::Value* v = net::Find(p.customProperties, key);
  return v ? net::Get<bool>(*v) : nullptr;
}

class RoomTest : public LobbyTest {};

TEST_F(RoomTest, EveryPhoneListsThePlayersByPlaceWithTheirColours) {
  auto ps = Gather(3);
  for (Phone* p : ps) {
    std::vector<std::string> names;
    std::vector<Color> colours;
    for (PlayerListEntry* e : p->PlayerEntries()) {
      names.push_back(e->gameObject().name + " " + e->PlayerNameText->text);
      colours.push_back(e->PlayerColorImage->color);
    }
    EXPECT_THAT(names, ElementsAre("1 Ann", "2 Bob", "3 Cid"));
    EXPECT_THAT(colours, ElementsAre(Color{1, 0, 0, 1}, Color{0, 1, 0, 1}, Color{0, 0, 1, 1}));
  }
  // Each own row published "not ready" and three lives when it started; the last to join may
  // still be on its way to Ann when the rows are all there.
  ASSERT_TRUE(PumpUntil([&] {
    for (const net::Player& pl : ps[0]->client().PlayerList())
      if (!net::Find(pl.customProperties, "PlayerLives")) return false;
    return true;
  }));
  for (const net::Player& pl : ps[0]->client().PlayerList()) {
    ASSERT_NE(Ready(pl), nullptr) << pl.nickName;
    EXPECT_FALSE(*Ready(pl));
    const net::Value* lives = net::Find(pl.customProperties, "PlayerLives");
    ASSERT_NE(lives, nullptr);
    EXPECT_EQ(*net::Get<std::int64_t>(*lives), 3);
  }
}

TEST(PlayerColours, PlayerNumbersMapToTheirColoursAndAnythingElseIsBlack) {
  const std::vector<std::pair<int, Color>> cases = {
      {0, {1, 0, 0, 1}}, {1, {0, 1, 0, 1}}, {2, {0, 0, 1, 1}}, {3, {1, 235.0f / 255.0f, 4.0f / 255.0f, 1}},
      {4, {0, 1, 1, 1}}, {5, {0.5f, 0.5f, 0.5f, 1}}, {6, {1, 0, 1, 1}}, {7, {1, 1, 1, 1}},
      {8, {0, 0, 0, 1}}, {-1, {0, 0, 0, 1}}};
  for (const auto& [number, colour] : cases) EXPECT_EQ(PlayerListEntry::ColorOf(number), colour) << number;
}

TEST_F(RoomTest, TheStartControlShowsOnTheMasterOnlyWhenEveryoneIsReady) {
  auto ps = Gather(1);
  Phone& a = *ps[0];
  EXPECT_FALSE(a.StartShown());
  ToggleReady(a);
  EXPECT_EQ(a.OwnEntry()->PlayerReadyButton->gameObject().GetComponentInChildren<Text>()->text, "Ready!");
  EXPECT_TRUE(a.OwnEntry()->PlayerReadyImage->enabled());
  EXPECT_TRUE(a.StartShown()) << "alone and ready";

  // A second player who is not ready hides it again; his row on Ann's phone has no control.
  Phone& b = AddPhone();
  Login(b, "Bob");
  JoinByEntry(b, "Alpha");
  WaitForRoomOf({&a, &b}, 2);
  EXPECT_FALSE(a.StartShown());
  EXPECT_THAT(a.PlayerRows(), ElementsAre("1 Ann Ready!", "2 Bob -"));
  // Bob's phone already knew Ann was ready when he joined.
  EXPECT_THAT(b.PlayerRows(), ElementsAre("1 Ann -", "2 Bob Ready?"));

  ToggleReady(b);
  ASSERT_TRUE(PumpUntil([&] { return a.StartShown(); }));
  EXPECT_FALSE(b.StartShown()) << "only the master client is shown the start control";
  EXPECT_TRUE(a.PlayerEntries()[1]->PlayerReadyImage->enabled());

  // Pressing again returns to "Ready?" and publishes false.
  ToggleReady(b);
  EXPECT_EQ(b.OwnEntry()->PlayerReadyButton->gameObject().GetComponentInChildren<Text>()->text, "Ready?");
  ASSERT_TRUE(PumpUntil([&] { return !a.StartShown(); }));
  const auto bob = a.client().FindPlayer(b.client().localActor());
  ASSERT_TRUE(bob && Ready(*bob));
  EXPECT_FALSE(*Ready(*bob));
}

TEST_F(RoomTest, WhenTheMasterLeavesTheNewMasterIsShownTheStartControlAndRowsRename) {
  auto ps = Gather(3);
  Phone &a = *ps[0], &b = *ps[1], &c = *ps[2];
  ToggleReady(b);
  ToggleReady(c);
  Settle(10);
  EXPECT_FALSE(b.StartShown());

  a.Press("InsideRoomPanel/LeaveGameButton");
  ASSERT_TRUE(PumpUntil([&] { return b.client().isMasterClient() && b.StartShown(); }));
  EXPECT_FALSE(c.StartShown());
  ASSERT_TRUE(PumpUntil([&] { return c.PlayerEntries().size() == 2; }));
  Frames(1);
  EXPECT_THAT(c.PlayerRows(), ElementsAre("1 Bob -", "2 Cid Ready!"));
}

TEST_F(RoomTest, PlayersInARaceShowAsOnGameAndKeepTheStartHiddenUntilTheyComeBack) {
  auto ps = Gather(2);
  Phone &a = *ps[0], &b = *ps[1];
  ToggleReady(a);
  ToggleReady(b);
  ASSERT_TRUE(PumpUntil([&] { return a.StartShown(); }));

  // Ann starts the race; both phones go to the race scene, still in the room.
  a.Press("InsideRoomPanel/StartGameButton");
  ASSERT_TRUE(PumpUntil([&] { return a.world->sceneBuildIndex() == 1 && b.world->sceneBuildIndex() == 1; }));
  EXPECT_EQ(a.client().stateName(), "Joined");

  // Cid joins while they race: both rows read "OnGame", their controls shown.
  Phone& c = AddPhone();
  Login(c, "Cid");
  JoinByEntry(c, "Alpha");
  ASSERT_TRUE(PumpUntil([&] { return c.PlayerEntries().size() == 3; }));
  Frames(2);
  EXPECT_THAT(c.PlayerRows(), ElementsAre("1 Ann OnGame", "2 Bob OnGame", "3 Cid Ready?"));
  // A change of "PlayerLoadedLevel" alone leaves a listed row as it is; only a ready change
  // relabels it.
  const auto annOnCid = c.client().FindPlayer(a.client().localActor());
  ASSERT_TRUE(annOnCid);
  c.lobby().OnPlayerPropertiesUpdate(*annOnCid, {{"PlayerLoadedLevel", false}});
  Frames(1);
  EXPECT_THAT(c.PlayerRows(), ElementsAre("1 Ann OnGame", "2 Bob OnGame", "3 Cid Ready?"));

  // Ann comes back to the menu while still in the room: the room screen is rebuilt.
  ASSERT_EQ(a.world->prefs().GetInt("fjlb"), 1) << "set when she reached the master server";
  a.world->LoadScene("DemoScene 3");
  Frames(2);  // the load takes effect after the first frame, the scene starts in the second
  EXPECT_EQ(a.world->prefs().GetInt("fjlb"), 0) << "the lobby scene starts with no room list filled";
  EXPECT_TRUE(a.Shown("InsideRoomPanel"));
  EXPECT_FALSE(a.Shown("LoginPanel"));
  EXPECT_FALSE(a.world->Find("Menu")) << "the menu's own panels make way for the room";
  EXPECT_FALSE(a.world->Find("Start"));
  const auto ann = a.client().LocalPlayer();
  ASSERT_TRUE(ann && Ready(*ann, "PlayerLoadedLevel"));
  EXPECT_FALSE(*Ready(*ann, "PlayerLoadedLevel"));
  // Her own row starts over as not ready once the published change comes back.
  ASSERT_TRUE(PumpUntil([&] { return a.PlayerEntries().size() == 3 && a.PlayerRows()[0] == "1 Ann Ready?"; }))
      << testing::PrintToString(a.PlayerRows());
  EXPECT_THAT(a.PlayerRows(), ElementsAre("1 Ann Ready?", "2 Bob OnGame", "3 Cid -"));

  // Everyone the master can see is ready, but Bob is still racing: no start.
  ToggleReady(a);
  ToggleReady(c);
  Settle(10);
  EXPECT_FALSE(a.StartShown());

  // Bob comes back too: his next ready change replaces "OnGame".
  b.world->LoadScene("DemoScene 3");
  Frames(2);
  ASSERT_TRUE(PumpUntil([&] { return b.PlayerEntries().size() == 3; }));
  // His rebuilt own row publishes "not ready", which replaces "OnGame" on Ann's phone.
  ASSERT_TRUE(PumpUntil([&] { return a.PlayerRows()[1] == "2 Bob Ready?"; })) << a.PlayerRows()[1];
  EXPECT_FALSE(a.StartShown());
  ToggleReady(b);
  ASSERT_TRUE(PumpUntil([&] { return a.StartShown(); }));
  EXPECT_THAT(a.PlayerRows(), ElementsAre("1 Ann Ready!", "2 Bob Ready!", "3 Cid -"));
}

}  // namespace
}  // namespace moto::online::test
