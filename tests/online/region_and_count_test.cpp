// The region choice kept across launches and used by the next login, the online count, and the
// action that leaves the online mode.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "online/region_choice.h"
#include "tests/online/lobby_fixture.h"

namespace moto::online::test {
namespace {

Dropdown& RegionList(Phone& p) { return *p.Obj("Region")->GetComponent<Dropdown>(); }

TEST_F(LobbyTest, TheRegionListStartsAtEuropeAndFeedsTheNextLogin) {
  Phone& a = AddPhone();
  Frames(1);
  EXPECT_EQ(RegionList(a).value, 0);
  EXPECT_EQ(a.lobby().r, "eu");
  // The position in this list is the number that gets stored, so reordering it would give players
  // who already chose a region a different one.
  const std::vector<std::string> expected = {"eu", "in", "rue", "sa", "us"};
  ASSERT_EQ(RegionList(a).options.size(), expected.size());
  for (int k = 0; k < 5; ++k) {
    RegionList(a).SetValue(k);
    // The choice is read back after one frame, for the stored number and the region name alike.
    Frames(1);
    EXPECT_EQ(a.world->prefs().GetInt("r"), k);
    EXPECT_EQ(a.lobby().r, expected[std::size_t(k)]);
  }
  // The loop ended on 4, "us". Choosing 3 before the login shows that the client takes the current
  // choice, "sa", and not the first or the last one tried.
  RegionList(a).SetValue(3);
  Frames(1);
  Login(a, "Ann");
  EXPECT_EQ(a.client().settings.fixedRegion, "sa");
  EXPECT_EQ(a.client().settings.appId, DeployedAppId());
  EXPECT_EQ(a.client().settings.appVersion, "");
  EXPECT_TRUE(a.client().settings.useNameServer);
}

TEST_F(LobbyTest, PlayersOfDifferentRegionsDoNotSeeEachOthersRooms) {
  Phone& a = AddPhone();
  Phone& b = AddPhone();
  Phone& c = AddPhone();
  // The second phone moves to "us", while the other two stay on the starting choice, "eu".
  RegionList(b).SetValue(4);
  Frames(1);
  Login(a, "Ann");
  Login(b, "Bob");
  Login(c, "Cid");
  CreateRoom(a, "Alpha");
  // The third phone is the control: once it lists the room, the room is known to be published, and
  // an empty list on the second phone means separation, not delay. The further settling gives a
  // late row time to appear.
  ASSERT_TRUE(PumpUntil([&] { return c.RoomRows().size() == 1; }));
  Settle(20);
  EXPECT_TRUE(b.RoomRows().empty());
}

TEST_F(LobbyTest, TheRegionChoiceSurvivesARestart) {
  moto::test::TempDir dir;
  const auto prefs = dir.path() / "prefs.json";
  {
    // This reference dies with the phone when phones_ is cleared, so the inner block keeps it from
    // being used afterwards.
    Phone& a = AddPhone(prefs);
    RegionList(a).SetValue(3);
    Frames(1);
    phones_.clear();  // the phone is closed; its preferences are written
  }
  // A new phone on the same preferences file. Its list must start at 3 rather than at the usual 0.
  Phone& again = AddPhone(prefs);
  EXPECT_EQ(RegionList(again).value, 3);
  EXPECT_EQ(again.lobby().r, "sa");
}

TEST_F(LobbyTest, TheOnlineCountShowsThePlayersConnected) {
  Phone& a = AddPhone();
  Phone& b = AddPhone();
  Frames(1);
  EXPECT_EQ(a.TextOf("Online"), "    Online: 0");
  Login(a, "Ann");
  Login(b, "Bob");
  ASSERT_TRUE(PumpUntil([&] { return a.TextOf("Online") == "    Online: 2"; })) << a.TextOf("Online");
  // The first phone stays connected and has to see the count fall from 2 to 1 by itself.
  b.client().Disconnect();
  ASSERT_TRUE(PumpUntil([&] { return a.TextOf("Online") == "    Online: 1"; })) << a.TextOf("Online");
}

TEST_F(LobbyTest, LeavingTheOnlineModeClearsTheRoomListAndDisconnects) {
  Phone& a = AddPhone();
  Phone& b = AddPhone();
  Login(a, "Ann");
  Login(b, "Bob");
  CreateRoom(a, "Alpha");
  ASSERT_TRUE(PumpUntil([&] { return b.RoomRows().size() == 1; }));
  EXPECT_EQ(b.world->prefs().GetInt("fjlb"), 1);

  b.Press("LeaveOnlineButton");
  // Read straight after the press with no frame between, so the lists, the stored flag and the
  // panels must change within the action itself. The disconnect needs the network and is waited
  // for below.
  EXPECT_TRUE(b.lobby().cachedRoomList.empty());
  EXPECT_TRUE(b.lobby().roomListEntries.empty());
  EXPECT_EQ(b.world->prefs().GetInt("fjlb"), 0);
  EXPECT_TRUE(b.Shown("LoginPanel"));
  for (const char* panel : {"SelectionPanel", "CreateRoomPanel", "JoinRandomRoomPanel", "RoomListPanel", "InsideRoomPanel"})
    EXPECT_FALSE(b.Shown(panel)) << panel;
  ASSERT_TRUE(PumpUntil([&] { return b.client().stateName() == "Disconnected"; })) << b.client().stateName();
  Frames(1);
  EXPECT_TRUE(b.RoomRows().empty());

  // In a room, the same action takes the player out of it.
  a.Press("LeaveOnlineButton");
  // This phone created the room and is still inside it, so here the action starts from a joined
  // room, not from the room list as on the second phone.
  ASSERT_TRUE(PumpUntil([&] { return a.client().stateName() == "Disconnected"; })) << a.client().stateName();
}

}  // namespace
}  // namespace moto::online::test
