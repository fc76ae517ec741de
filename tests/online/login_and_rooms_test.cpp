// Logging in, creating and finding rooms: the lobby's panels and its room list on several phones.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <regex>

#include "tests/online/lobby_fixture.h"

namespace moto::online::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

TEST_F(LobbyTest, TheNameFieldStartsWithANumberedNameAndLoginConnectsToTheLobby) {
  Phone& a = AddPhone();
  // The generated name is kept for comparison after login, to show that an untouched field is sent
  // as it stands. The pattern allows the numbers 1000 to 9999, without a leading zero.
  const std::string name = a.lobby().PlayerNameInput->text;
  EXPECT_TRUE(std::regex_match(name, std::regex("Player [1-9][0-9]{3}"))) << name;
  EXPECT_TRUE(a.Shown("LoginPanel"));
  EXPECT_FALSE(a.Shown("SelectionPanel"));

  a.Press("LoginPanel/LoginButton");
  ASSERT_TRUE(PumpUntil([&] { return a.client().isConnectedAndReady(); }));
  EXPECT_EQ(a.client().nickName(), name);
  EXPECT_EQ(a.world->prefs().GetInt("fjlb"), 1);
  EXPECT_FALSE(a.Shown("LoginPanel"));
  EXPECT_TRUE(a.Shown("SelectionPanel"));
  EXPECT_TRUE(a.Shown("RoomListPanel")) << "the room list stands beside the selection";
  // The top panel joins the service's lobby a second after the connection.
  ASSERT_TRUE(PumpUntil([&] { return a.client().inLobby(); }));
  // The status line is text refreshed by frames, so one more frame runs after the state is reached
  // and before the line is read.
  Frames(1);
  EXPECT_EQ(a.TextOf("New Prefab/Status"), "    Connection Status: JoinedLobby");
}

TEST_F(LobbyTest, ARefusedLoginShowsTheServersReasonInTheStatusLine) {
  Phone& a = AddPhone();
  // The relay serves only the deployed identifier, so any other one is refused. It has to be
  // changed before the login button is pressed, since that is when the phone connects.
  a.client().settings.appId = "another-game";
  a.Press("LoginPanel/LoginButton");
  // A phone that has never connected reports PeerCreated, not Disconnected, so this wait cannot
  // end before the refusal has come.
  ASSERT_TRUE(PumpUntil([&] { return a.client().state() == net::ClientState::Disconnected; }));
  Frames(1);
  EXPECT_EQ(a.TextOf("New Prefab/Status"),
            "    Connection Status: Disconnected (refused by the server: unknown application identifier \"another-game\" "
            "(this server does not serve it))");
  EXPECT_TRUE(a.Shown("LoginPanel")) << "the player can log in again";
}

TEST_F(LobbyTest, AnEmptyNameIsRefusedWithALogLineAndNoConnection) {
  // A name of nothing anyone could see (a change of text direction, a space of no width) is as
  // empty as one never typed.
  for (const char* typed : {"", "\xe2\x80\xae", "\xe2\x80\x8b\xe3\x85\xa4\t"}) {
    SCOPED_TRACE(testing::PrintToString(std::string(typed)));
    // Each case gets a new phone, because a log line or state left by an earlier case would let a
    // later one pass unearned.
    Phone& a = AddPhone();
    a.Type("LoginPanel/PlayerNameInput", typed);
    a.Press("LoginPanel/LoginButton");
    // There is no event to wait for when nothing should happen, so a fixed number of frames gives
    // an unwanted connection time to appear. PeerCreated below then shows that no attempt was
    // begun.
    Settle(30);
    EXPECT_TRUE(a.world->log().Contains("Player Name is invalid."));
    EXPECT_FALSE(a.client().isConnected());
    EXPECT_EQ(a.client().stateName(), "PeerCreated");
    EXPECT_TRUE(a.Shown("LoginPanel"));
    EXPECT_FALSE(a.Shown("SelectionPanel"));
  }
}

TEST_F(LobbyTest, WhatOthersCouldNotSeeIsLeftOutOfTypedNames) {
  // Bob's list would show "Ann" + U+202E + "nib" as "Annbin" and her room turned around; the
  // server refuses such names, so the phone leaves those characters out before it sends them.
  Phone& a = AddPhone();
  Phone& b = AddPhone();
  // Only the invisible character is taken out; the letters after it stay in the order they were
  // typed, which gives "Annnib" and not "Annbin".
  Login(a, "Ann\xe2\x80\xaenib");
  Login(b, "Bob");
  EXPECT_EQ(a.client().nickName(), "Annnib");
  // The literal is split after its first escape because a hex escape in C++ takes every hex digit
  // that follows, and the A of "Alpha" is one. Joined, the escape would swallow the letter.
  CreateRoom(a, "\xe2\x80\x8b" "Alpha\xe2\x81\xa6", "3");
  EXPECT_EQ(a.client().room().name, "Alpha");
  ASSERT_TRUE(PumpUntil([&] { return b.RoomRows().size() == 1; }));
  EXPECT_THAT(b.RoomRows(), ElementsAre("Alpha 1 / 3"));
  JoinByEntry(b, "Alpha");
  ASSERT_TRUE(PumpUntil([&] { return b.client().PlayerList().size() == 2; }));
  // Ann made the room and so comes first in the list on Bob's phone, which shows that the cleaned
  // name is the one others receive.
  EXPECT_EQ(b.client().PlayerList().front().nickName, "Annnib");
  // A room name of nothing visible is made up, as an empty one is.
  a.Press("InsideRoomPanel/LeaveGameButton");
  // The button only begins the leaving. Both conditions are needed before another room can be
  // created: out of the old room, and connected and ready again.
  ASSERT_TRUE(PumpUntil([&] { return a.client().isConnectedAndReady() && !a.client().inRoom(); }));
  CreateRoom(a, "\xef\xbb\xbf", "2");
  EXPECT_TRUE(std::regex_match(a.client().room().name, std::regex("Room [1-9][0-9]{3}"))) << a.client().room().name;
}

TEST(MaxPlayersField, TypedValuesAreReadAsAByteAndClampedToTwoToFour) {
  // A number too large for a byte counts as unreadable and gives the minimum; it does not wrap
  // round. 300 would wrap to 44 and be clamped to 4, but 2 is expected, while 255 still fits and
  // becomes 4. Spaces around the number and a plus sign are accepted, a trailing letter or a minus
  // sign is not.
  const std::vector<std::pair<std::string, int>> cases = {
      {"1", 2}, {"0", 2}, {"abc", 2}, {"", 2}, {"9", 4}, {"200", 4}, {"300", 2},
      {"2", 2}, {"3", 3}, {"4", 4}, {" 3 ", 3}, {"+3", 3}, {"-3", 2}, {"3x", 2}, {"255", 4}, {"256", 2}};
  for (const auto& [typed, expected] : cases) EXPECT_EQ(ParseMaxPlayers(typed), expected) << '"' << typed << '"';
}

TEST_F(LobbyTest, RoomsAreCreatedWithTheClampedMaximumAndTheTimeToLive) {
  Phone& a = AddPhone();
  Login(a, "Ann");
  const std::vector<std::pair<std::string, int>> cases = {{"1", 2}, {"abc", 2}, {"3", 3}, {"9", 4}, {"300", 2}};
  for (const auto& [typed, expected] : cases) {
    // The typed value is part of the room name, giving "R1", "Rabc" and so on, so no round asks
    // for a name that an earlier one used.
    CreateRoom(a, "R" + typed, typed);
    EXPECT_EQ(a.client().room().maxPlayers, expected) << typed;
    // The time-to-live is in milliseconds, so rooms made through the panel ask for ten seconds.
    // The room made when a random join finds nothing asks for 0.
    EXPECT_EQ(a.client().session().playerTtlMs(), 10000);
    EXPECT_TRUE(a.Shown("InsideRoomPanel"));
    EXPECT_FALSE(a.Shown("RoomListPanel"));
    a.Press("InsideRoomPanel/LeaveGameButton");
    ASSERT_TRUE(PumpUntil([&] { return a.client().isConnectedAndReady() && !a.client().inRoom(); }));
  }
  // An empty room name is made up.
  CreateRoom(a, "", "4");
  EXPECT_TRUE(std::regex_match(a.client().room().name, std::regex("Room [1-9][0-9]{3}"))) << a.client().room().name;
}

TEST_F(LobbyTest, RoomListEntriesAppearUpdateAndDisappear) {
  Phone& a = AddPhone();
  Phone& b = AddPhone();
  Phone& c = AddPhone();
  Login(a, "Ann");
  Login(b, "Bob");
  Login(c, "Cid");

  CreateRoom(a, "Alpha", "3");
  ASSERT_TRUE(PumpUntil([&] { return b.RoomRows().size() == 1; }));
  EXPECT_THAT(b.RoomRows(), ElementsAre("Alpha 1 / 3"));

  // Cid picks the room from his list and is in.
  JoinByEntry(c, "Alpha");
  EXPECT_EQ(c.client().room().name, "Alpha");
  // Cid being in the room does not mean that Bob's list has heard of it; the new count reaches Bob
  // as a separate update and has to be polled for.
  ASSERT_TRUE(PumpUntil([&] { return b.RoomRows() == std::vector<std::string>{"Alpha 2 / 3"}; }))
      << testing::PrintToString(b.RoomRows());

  // The view is refreshed by going back without clearing it: still one row per room.
  b.Press("RoomListPanel/BackButton");
  Frames(2);
  // Without waiting until Bob has really left the service's lobby, the inLobby() check after the
  // next press could be met by the old visit and prove nothing about the refresh.
  ASSERT_TRUE(PumpUntil([&] { return b.client().isConnectedAndReady() && !b.client().inLobby(); }));
  b.Press("SelectionPanel/RoomListButton");
  ASSERT_TRUE(PumpUntil([&] { return b.client().inLobby() && b.RoomRows().size() == 1; }));
  EXPECT_THAT(b.RoomRows(), ElementsAre("Alpha 2 / 3"));

  a.Press("InsideRoomPanel/LeaveGameButton");
  c.Press("InsideRoomPanel/LeaveGameButton");
  ASSERT_TRUE(PumpUntil([&] { return b.RoomRows().empty(); })) << testing::PrintToString(b.RoomRows());
  EXPECT_THAT(b.lobby().cachedRoomList, IsEmpty());
}

// Builds a list entry as the server would report it. The defaults describe an open, visible,
// present room, so a call names only the flags that differ.
net::RoomInfo Info(std::string name, int count, int max, bool open = true, bool visible = true, bool removed = false) {
  net::RoomInfo i;
  i.name = std::move(name);
  i.playerCount = count;
  i.maxPlayers = max;
  i.isOpen = open;
  i.isVisible = visible;
  i.removedFromList = removed;
  return i;
}

TEST_F(LobbyTest, RoomsThatCloseHideOrGoAreDroppedFromTheCacheAndTheView) {
  Phone& a = AddPhone();
  LobbyMainPanel& lobby = a.lobby();
  // The update is handed straight to the panel's callback, so no login or server is involved.
  // Gamma comes before Delta here, but the view is expected in name order, with Delta first.
  lobby.OnRoomListUpdate({Info("Alpha", 1, 4), Info("Beta", 2, 3), Info("Gamma", 1, 2), Info("Delta", 3, 4)});
  Frames(1);
  EXPECT_THAT(a.RoomRows(), ElementsAre("Alpha 1 / 4", "Beta 2 / 3", "Delta 3 / 4", "Gamma 1 / 2"));
  // An update lists only what changed: Alpha closes, Beta hides, Gamma goes, Delta fills up.
  lobby.OnRoomListUpdate({Info("Alpha", 1, 4, false), Info("Beta", 2, 3, true, false),
                          Info("Gamma", 0, 2, true, true, true), Info("Delta", 4, 4)});
  Frames(1);
  // Being full is no reason to drop a room: Delta stays with 4 of 4, while the closed, hidden and
  // removed ones are gone.
  EXPECT_THAT(a.RoomRows(), ElementsAre("Delta 4 / 4"));
  EXPECT_EQ(lobby.cachedRoomList.size(), 1u);
  // A room closed before it was ever listed is not added.
  lobby.OnRoomListUpdate({Info("Omega", 1, 4, false)});
  Frames(1);
  EXPECT_THAT(a.RoomRows(), ElementsAre("Delta 4 / 4"));
  // Leaving the lobby has to empty both the rows and the cache behind them, or rooms from the old
  // visit would come back with the next update.
  lobby.OnLeftLobby();
  Frames(1);
  EXPECT_THAT(a.RoomRows(), IsEmpty());
  EXPECT_THAT(lobby.cachedRoomList, IsEmpty());
}

TEST_F(LobbyTest, JoinRandomJoinsAnOpenRoomAndOtherwiseMakesARoomForFour) {
  Phone& a = AddPhone();
  Phone& b = AddPhone();
  Login(a, "Ann");
  Login(b, "Bob");

  // No room exists yet, so the random join must fail and the phone has to make a room itself.
  // Bob's press further down finds that room open and joins it.
  a.Press("SelectionPanel/JoinRandomRoomButton");
  EXPECT_TRUE(a.Shown("JoinRandomRoomPanel"));
  EXPECT_FALSE(a.Shown("RoomListPanel"));
  ASSERT_TRUE(PumpUntil([&] { return a.client().inRoom(); }));
  EXPECT_TRUE(std::regex_match(a.client().room().name, std::regex("Room [1-9][0-9]{3}"))) << a.client().room().name;
  EXPECT_EQ(a.client().room().maxPlayers, 4);
  EXPECT_EQ(a.client().session().playerTtlMs(), 0) << "the fallback room asks for no time-to-live";
  EXPECT_TRUE(a.Shown("InsideRoomPanel"));
  EXPECT_FALSE(a.Shown("JoinRandomRoomPanel"));

  b.Press("SelectionPanel/JoinRandomRoomButton");
  ASSERT_TRUE(PumpUntil([&] { return b.client().inRoom(); }));
  EXPECT_EQ(b.client().room().name, a.client().room().name);
  WaitForRoomOf({&a, &b}, 2);
}

TEST_F(LobbyTest, LeavingTheRoomDropsEveryEntryAndReturnsToTheSelection) {
  Phone& a = AddPhone();
  Phone& b = AddPhone();
  Login(a, "Ann");
  Login(b, "Bob");
  CreateRoom(a, "Alpha");
  JoinByEntry(b, "Alpha");
  WaitForRoomOf({&a, &b}, 2);

  b.Press("InsideRoomPanel/LeaveGameButton");
  // This is checked before any frame runs: the list panel comes back with the press itself, while
  // leaving the room still waits for the server.
  EXPECT_TRUE(b.Shown("RoomListPanel"));
  ASSERT_TRUE(PumpUntil([&] { return !b.client().inRoom() && b.client().isConnectedAndReady(); }));
  Frames(1);
  EXPECT_TRUE(b.PlayerEntries().empty());
  // The collection of entries is taken away altogether, not just emptied, so has_value() is asked
  // and not its size.
  EXPECT_FALSE(b.lobby().playerListEntries.has_value());
  EXPECT_TRUE(b.Shown("SelectionPanel"));
  EXPECT_TRUE(b.Shown("RoomListPanel"));
  EXPECT_FALSE(b.Shown("InsideRoomPanel"));
  // Ann's list loses Bob's row.
  ASSERT_TRUE(PumpUntil([&] { return a.PlayerEntries().size() == 1; }));
}

TEST_F(LobbyTest, TheJoiningLineShowsFromThePickUntilTheJoinIsAnswered) {
  Phone& a = AddPhone();
  Phone& b = AddPhone();
  Phone& c = AddPhone();
  Login(a, "Ann");
  Login(b, "Bob");
  Login(c, "Cid");
  // With a maximum of 2, Ann and Bob fill the room, which leaves Cid's join to be refused.
  CreateRoom(a, "Pair", "2");
  // Finds the "Pair" row on a phone and waits until its component has started, as JoinByEntry does
  // before clicking. It returns null if either wait runs out, so the test stops at the assertion
  // below and never follows a bad pointer.
  auto row = [&](Phone& p) -> RoomListEntry* {
    if (!PumpUntil([&] { return p.lobby().roomListEntries.count("Pair") > 0; })) return nullptr;
    auto* entry = p.lobby().roomListEntries["Pair"]->GetComponent<RoomListEntry>();
    return PumpUntil([&] { return entry->started(); }) ? entry : nullptr;
  };
  RoomListEntry* bobs = row(b);
  // Cid's row is fetched while the room still has a free place; the click on it comes only after
  // Bob has taken that place.
  RoomListEntry* cids = row(c);
  ASSERT_TRUE(bobs && cids);

  bobs->JoinRoomButton->Click();
  EXPECT_TRUE(b.Shown("New Prefab/Joining"));
  // Only Bob's phone runs, so Cid's list still offers the room when Bob has taken its last place.
  for (int k = 0; k < 3000 && !b.Shown("InsideRoomPanel"); ++k) {
    // PumpUntil would run every phone and let Cid's list learn that the room is full, so this loop
    // steps Bob's world by hand, with the same bound and sleep.
    b.world->Frame(kDt);
    std::this_thread::sleep_for(std::chrono::microseconds(300));
  }
  b.world->Frame(kDt);
  EXPECT_TRUE(b.client().inRoom());
  EXPECT_FALSE(b.Shown("New Prefab/Joining")) << "in the room";

  // Cid's phone has not run a frame since before Bob's join, so his row is still there to be
  // clicked. The wait below runs all phones again and brings him the server's refusal.
  cids->JoinRoomButton->Click();
  EXPECT_TRUE(c.Shown("New Prefab/Joining"));
  // The refusal brings the selection back alone, without the list beside it.
  ASSERT_TRUE(PumpUntil([&] { return c.Shown("SelectionPanel") && !c.Shown("RoomListPanel"); }));
  Frames(1);
  EXPECT_FALSE(c.client().inRoom());
  EXPECT_FALSE(c.Shown("New Prefab/Joining")) << "refused: the room is full";
}

TEST_F(LobbyTest, ManyRoomsAreListedOneBelowAnotherAndTheListScrollsToTheLast) {
  Phone& viewer = AddPhone();
  Login(viewer, "Vic");
  constexpr int kRooms = 7;  // more than the view shows at once
  for (int i = 1; i <= kRooms; ++i) {
    // A phone can be in only one room at a time, so each listed room needs a host of its own that
    // stays in it.
    Phone& host = AddPhone();
    Login(host, "Host " + std::to_string(i));
    CreateRoom(host, "Room number " + std::to_string(i), "3");
  }
  ASSERT_TRUE(PumpUntil([&] { return viewer.RoomRows().size() == kRooms; })) << testing::PrintToString(viewer.RoomRows());
  Frames(1);

  const Vector2 canvas{1280, 720};
  GameObject* view = viewer.Obj("RoomListPanel/RoomListView");
  ASSERT_NE(view, nullptr);
  const auto box = view->GetComponent<RectTransform>()->WorldRect(canvas);
  // Returns the rectangles as they are at the moment of the call, so it has to be called again
  // after the drag. Rows already marked destroyed are skipped, as they may still hang under the
  // content object.
  auto rowRects = [&] {
    std::vector<RectTransform::Rect> rects;
    for (Transform* t : viewer.Obj("RoomListPanel/RoomListView/RoomListContent")->transform().children())
      if (!t->gameObject().destroyed()) rects.push_back(t->gameObject().GetComponent<RectTransform>()->WorldRect(canvas));
    return rects;
  };
  auto rects = rowRects();
  ASSERT_EQ(rects.size(), static_cast<std::size_t>(kRooms));
  // With y growing upward, the top edge is y + height. The first row's top has to meet the view's
  // top, and each later row's top must not rise above the bottom of the row before it.
  EXPECT_FLOAT_EQ(rects.front().y + rects.front().height, box.y + box.height) << "the first row at the top of the view";
  for (std::size_t k = 1; k < rects.size(); ++k)
    EXPECT_LE(rects[k].y + rects[k].height, rects[k - 1].y) << "row " << k + 1 << " lies below row " << k;
  EXPECT_LT(rects.back().y, box.y) << "the last row is beyond the view";

  // Dragged up as far as it goes, the list shows its last row at the bottom of the view.
  auto* scroll = view->GetComponent<ScrollRect>();
  scroll->BeginDrag({0, 0});
  // The distance of 2000 is larger than the 720 units of canvas height, so the drag asks for more
  // than the list can move and the scroll's own limit decides where it stops.
  scroll->Drag({0, 2000});
  scroll->EndDrag({0, 2000});
  rects = rowRects();
  // The last row's bottom edge was below the view before the drag and now has to be at or above
  // the view's bottom, so the whole row can be reached.
  EXPECT_GE(rects.back().y, box.y);
  EXPECT_GT(rects.front().y + rects.front().height, box.y + box.height) << "the first row has gone up out of the view";
}

TEST_F(LobbyTest, JoiningARoomThatIsGoneReturnsToTheSelection) {
  Phone& a = AddPhone();
  Login(a, "Ann");
  a.lobby().OnRoomListButtonClicked();
  // The room was never listed, so there is no row to press and the client is asked directly. The
  // server's refusal then has to lead the panels back, just as after a failed press on a row.
  a.client().JoinRoom("Nowhere");
  ASSERT_TRUE(PumpUntil([&] { return a.Shown("SelectionPanel"); }));
  EXPECT_FALSE(a.client().inRoom());
}

TEST_F(LobbyTest, CreatingARoomWhoseNameIsTakenReturnsToTheSelection) {
  Phone& a = AddPhone();
  Phone& b = AddPhone();
  Login(a, "Ann");
  Login(b, "Bob");
  CreateRoom(a, "Alpha");

  b.Press("SelectionPanel/CreateRoomButton");
  b.Type("CreateRoomPanel/RoomNameInputField", "Alpha");
  b.Press("CreateRoomPanel/CreateRoomButton");
  // No frame has run since the press, so the answer cannot have been handled yet. The panel may
  // only give way to the selection once the server has refused the taken name.
  EXPECT_TRUE(b.Shown("CreateRoomPanel")) << "the panel stays until the answer comes";
  EXPECT_FALSE(b.Shown("RoomListPanel"));
  ASSERT_TRUE(PumpUntil([&] { return b.Shown("SelectionPanel"); }));
  EXPECT_FALSE(b.Shown("CreateRoomPanel"));
  EXPECT_FALSE(b.client().inRoom());
}

}  // namespace
}  // namespace moto::online::test
