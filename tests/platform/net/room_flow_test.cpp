// The service's operations and the events they raise on every phone, over real loopback sockets.

#include <algorithm>
#include <chrono>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/platform/net/net_test_support.h"
#include "tests/platform/net/raw_peer.h"

namespace moto::net::nettest {
namespace {

using ::testing::ElementsAre;

// Options not named here keep their defaults; tests that need a hidden or closed room change the
// result before creating it.
CreateRoom Room(std::string name, int maxPlayers = 4, int ttlMs = 0) {
  CreateRoom c;
  c.name = std::move(name);
  c.maxPlayers = maxPlayers;
  c.playerTtlMs = ttlMs;
  return c;
}

class RoomFlow : public ::testing::Test {
 protected:
  // Declared before the phones, so it is destroyed after them and outlives every session connected
  // to it.
  LocalRelay relay{FastSettings()};
  Phone a{"Ann"}, b{"Bob"}, c{"Cid"};
  Phones all{&a, &b, &c};

  // A fatal failure here keeps the test body from running, so each test starts with a running
  // relay and three connected phones, none of them in a room.
  void SetUp() override {
    ASSERT_TRUE(relay.running()) << relay.error();
    ASSERT_TRUE(ConnectAll(relay, all));
  }
  /// Ann creates the room, then the others join it by name in order.
  void Gather(const Phones& joiners, CreateRoom options = Room("r1")) {
    ASSERT_TRUE(a.session.CreateRoom(options));
    ASSERT_TRUE(PumpUntil(all, [&] { return a.session.inRoom(); }));
    for (Phone* p : joiners) {
      ASSERT_TRUE(p->session.JoinRoom(options.name));
      ASSERT_TRUE(PumpUntil(all, [&] { return p->session.inRoom(); }));
    }
    // A joiner may be in the room before the others have heard of it, so this waits until each
    // phone inside lists the whole company. Phones outside are passed over. The result is not
    // asserted, so a timeout shows up in the test's own checks.
    PumpUntil(all, [&] {
      for (Phone* p : all)
        if (p->session.inRoom() && p->session.PlayerList().size() != joiners.size() + 1) return false;
      return true;
    });
  }
};

TEST_F(RoomFlow, ConnectingReachesTheMasterAndCountsThePlayersOnline) {
  for (Phone* p : all) {
    EXPECT_TRUE(p->rec.Saw("ConnectedToMaster"));
    EXPECT_EQ(p->session.stateName(), "ConnectedToMaster");
  }
  // The count reaches each phone in its own message, so it is waited for and not read straight
  // away.
  EXPECT_TRUE(PumpUntil(all, [&] { return a.session.onlineCount() == 3 && c.session.onlineCount() == 3; }));
  c.session.Disconnect();
  EXPECT_TRUE(PumpUntil(all, [&] { return a.session.onlineCount() == 2; }));
  EXPECT_EQ(c.session.stateName(), "Disconnected");
}

TEST_F(RoomFlow, ActorNumbersCountFromOneInOrderOfJoiningAndTheCreatorIsMaster) {
  Gather({&b, &c});
  for (Phone* p : all) {
    EXPECT_EQ(p->session.stateName(), "Joined");
    EXPECT_THAT(Actors(p->session), ElementsAre(1, 2, 3));
    EXPECT_EQ(p->session.masterActor(), 1);
    // Index 1 is the second entry, actor 2: Bob, who joined first after Ann.
    EXPECT_EQ(p->session.PlayerList()[1]->nickName, "Bob");
  }
  EXPECT_EQ(b.session.localActor(), 2);
  EXPECT_TRUE(a.session.isMasterClient());
  EXPECT_FALSE(b.session.isMasterClient());
  EXPECT_TRUE(a.rec.Saw("PlayerEntered 2") && a.rec.Saw("PlayerEntered 3"));
  EXPECT_TRUE(b.rec.Saw("PlayerEntered 3"));
  // A phone is told of others entering, not of itself.
  EXPECT_FALSE(c.rec.Saw("PlayerEntered 3"));
}

TEST_F(RoomFlow, WhenTheMasterLeavesTheLowestActivePlayerBecomesMasterOnEveryPhone) {
  Gather({&b, &c});
  a.session.LeaveRoom(false);
  // Waits for both remaining phones, as each learns of the switch from its own connection. Bob is
  // actor 2, the lowest number left.
  ASSERT_TRUE(PumpUntil(all, [&] { return b.session.isMasterClient() && c.session.masterActor() == 2; }));
  EXPECT_TRUE(b.rec.Saw("MasterSwitched 2"));
  EXPECT_TRUE(c.rec.Saw("MasterSwitched 2"));
  EXPECT_TRUE(c.rec.Saw("PlayerLeft 1"));
  EXPECT_THAT(Actors(c.session), ElementsAre(2, 3));
  // Leaving gives the left-room event and then the master server again.
  ASSERT_TRUE(PumpUntil(all, [&] { return a.rec.Saw("LeftRoom"); }));
  // Checked without pumping again, so the return to the master server must already be recorded by
  // the time the wait for LeftRoom ends.
  EXPECT_EQ(a.rec.events.back(), "ConnectedToMaster");
  EXPECT_EQ(a.session.stateName(), "ConnectedToMaster");
}

// The number in each event is the reason: 2 for no room of that name, 5 for a random join that
// found nothing, 1 for a name already taken and 3 for a full room.
TEST_F(RoomFlow, FailedOperationsRaiseTheirOwnEvents) {
  b.session.JoinRoom("nowhere");
  ASSERT_TRUE(PumpUntil(all, [&] { return b.rec.Saw("JoinRoomFailed 2"); }));
  b.session.JoinRandomRoom();
  ASSERT_TRUE(PumpUntil(all, [&] { return b.rec.Saw("JoinRandomFailed 5"); }));
  EXPECT_EQ(b.session.stateName(), "ConnectedToMaster");
  // From the lobby, a failed join leaves the phone in the lobby, as the server still has it.
  b.session.JoinLobby();
  ASSERT_TRUE(PumpUntil(all, [&] { return b.session.inLobby(); }));
  b.session.JoinRoom("nowhere");
  // The record still holds the failure from the start of the test, so the new one is the second.
  ASSERT_TRUE(PumpUntil(all, [&] { return b.rec.CountOf("JoinRoomFailed 2") == 2; }));
  EXPECT_TRUE(b.session.inLobby());
  b.session.LeaveLobby();
  ASSERT_TRUE(PumpUntil(all, [&] { return !b.session.inLobby(); }));

  // Two places: Ann takes one and Bob the other below, so Cid is refused by name with 3 and by
  // random join with 5.
  Gather({}, Room("dup", 2));
  b.session.CreateRoom(Room("dup"));
  ASSERT_TRUE(PumpUntil(all, [&] { return b.rec.Saw("CreateRoomFailed 1"); }));
  b.session.JoinRoom("dup");
  ASSERT_TRUE(PumpUntil(all, [&] { return b.session.inRoom(); }));
  c.session.JoinRoom("dup");
  ASSERT_TRUE(PumpUntil(all, [&] { return c.rec.Saw("JoinRoomFailed 3"); }));  // full
  c.session.JoinRandomRoom();
  ASSERT_TRUE(PumpUntil(all, [&] { return c.rec.Saw("JoinRandomFailed 5"); }));
}

TEST_F(RoomFlow, JoinRandomTakesAnOpenVisibleRoomWithAFreePlace) {
  CreateRoom hidden = Room("hidden");
  hidden.isVisible = false;
  // Ann sits alone in a room for four, so free places are not what makes the random join fail;
  // only its being hidden is.
  Gather({}, hidden);
  c.session.JoinRandomRoom();
  ASSERT_TRUE(PumpUntil(all, [&] { return c.rec.Saw("JoinRandomFailed 5"); }));
  b.session.CreateRoom(Room("open"));
  ASSERT_TRUE(PumpUntil(all, [&] { return b.session.inRoom(); }));
  c.session.JoinRandomRoom();
  ASSERT_TRUE(PumpUntil(all, [&] { return c.session.inRoom(); }));
  EXPECT_EQ(c.session.room().name, "open");
}

TEST_F(RoomFlow, RoomsAreSeparatedByRegionAndApplicationVersion) {
  Phone d{"Dee"}, e{"Eve"};
  // Pumps Ann and the two new phones only; Bob and Cid play no part here.
  Phones more{&a, &d, &e};
  ASSERT_TRUE(d.Connect(relay, "us"));
  ASSERT_TRUE(e.Connect(relay, "eu", "2.0"));
  ASSERT_TRUE(PumpUntil(more, [&] { return d.session.isConnectedAndReady() && e.session.isConnectedAndReady(); }));
  a.session.CreateRoom(Room("same"));
  ASSERT_TRUE(PumpUntil(more, [&] { return a.session.inRoom(); }));
  d.session.JoinRoom("same");
  e.session.JoinRoom("same");
  // Both get 2, the answer for a room that does not exist, though Ann is sitting in one of that
  // name.
  ASSERT_TRUE(PumpUntil(more, [&] { return d.rec.Saw("JoinRoomFailed 2") && e.rec.Saw("JoinRoomFailed 2"); }));
  d.session.CreateRoom(Room("same"));  // the name is free in another lobby
  ASSERT_TRUE(PumpUntil(more, [&] { return d.session.inRoom(); }));
}

TEST_F(RoomFlow, LobbyMembersGetTheFullListThenChangesWithTheRemovedFlag) {
  Gather({}, Room("first", 2));
  b.session.JoinLobby();
  // Being in the lobby and having the list are separate conditions, so both are waited for.
  ASSERT_TRUE(PumpUntil(all, [&] { return b.session.inLobby() && !b.rec.roomUpdates.empty(); }));
  EXPECT_TRUE(b.rec.Saw("JoinedLobby"));
  EXPECT_EQ(b.session.stateName(), "JoinedLobby");
  ASSERT_EQ(b.rec.roomUpdates.size(), 1u);
  // One player of two places: Ann alone.
  EXPECT_EQ(b.rec.roomUpdates[0], (RoomInfo{"first", true, true, false, 1, 2}));

  // Filling the room takes it off the list.
  b.rec.roomUpdates.clear();
  c.session.JoinRoom("first");
  ASSERT_TRUE(PumpUntil(all, [&] { return !b.rec.roomUpdates.empty(); }));
  EXPECT_EQ(b.rec.roomUpdates.back().name, "first");
  EXPECT_TRUE(b.rec.roomUpdates.back().removedFromList);

  // A place frees up: listed again; then it empties: removed.
  b.rec.roomUpdates.clear();
  c.session.LeaveRoom(false);
  ASSERT_TRUE(PumpUntil(all, [&] { return !b.rec.roomUpdates.empty(); }));
  // With Cid gone the room is back to one player of two, so the entry equals the one in the first
  // list.
  EXPECT_EQ(b.rec.roomUpdates.back(), (RoomInfo{"first", true, true, false, 1, 2}));
  b.rec.roomUpdates.clear();
  a.session.LeaveRoom(false);
  ASSERT_TRUE(PumpUntil(all, [&] { return !b.rec.roomUpdates.empty(); }));
  EXPECT_TRUE(b.rec.roomUpdates.back().removedFromList);
  EXPECT_TRUE(relay.log().Contains("room removed \"first\""));

  // A closed room is never listed; leaving the lobby says so.
  b.rec.roomUpdates.clear();
  CreateRoom closed = Room("closed");
  closed.isOpen = false;
  c.session.CreateRoom(closed);
  ASSERT_TRUE(PumpUntil(all, [&] { return c.session.inRoom(); }));
  // There is no event to wait for when nothing should happen, so the phones run for 50 ms to give
  // a wrong update time to arrive.
  PumpFor(all, 50);
  EXPECT_TRUE(b.rec.roomUpdates.empty());
  b.session.LeaveLobby();
  ASSERT_TRUE(PumpUntil(all, [&] { return b.rec.Saw("LeftLobby"); }));
  EXPECT_FALSE(b.session.inLobby());
}

TEST_F(RoomFlow, AJoinSentAgainOrLeaveJoinCyclesDoNotResendTheWholeListEachTime) {
  Gather({}, Room("first"));
  ASSERT_TRUE(c.session.CreateRoom(Room("second")));
  ASSERT_TRUE(PumpUntil(all, [&] { return c.session.inRoom(); }));
  // A raw peer can send joins and leaves in bursts without waiting for answers, and keeps every
  // message it got, so the lists can be counted.
  RawPeer raw(relay.port());
  ASSERT_TRUE(raw.connected());
  raw.Hello();
  // One number for each RoomList received, in order of arrival: {2, 1} would mean a list of two
  // rooms and then one of a single room.
  auto lists = [&] {  // the rooms in each list the peer was sent
    std::vector<std::size_t> sizes;
    for (const ServerMessage& m : raw.received)
      if (auto* l = std::get_if<RoomList>(&m)) sizes.push_back(l->rooms.size());
    return sizes;
  };
  // The condition is always false, so this runs for the full time. Each check also services the
  // raw peer for about a millisecond, which keeps it and the phones going side by side.
  auto wait = [&](int ms) { PumpUntil(all, [&] { return raw.WaitForDisconnect(1) && false; }, ms); };
  auto joins = [&] {
    return std::count_if(raw.received.begin(), raw.received.end(),
                         [](const ServerMessage& m) { return std::holds_alternative<LobbyJoined>(m); });
  };
  for (int k = 0; k < 3; ++k) raw.Send(JoinLobby{});
  wait(300);
  EXPECT_EQ(joins(), 3) << "every join is answered";
  EXPECT_EQ(lists(), std::vector<std::size_t>{2}) << "one whole list: a join again without a leave adds nothing";

  // Each round leaves and then joins, so the peer ends up in the lobby and is due a list.
  for (int k = 0; k < 10; ++k) raw.Send(LeaveLobby{}), raw.Send(JoinLobby{});
  wait(300);
  // Three joins from before and ten from the cycles: each is still answered, even though its list
  // is held back.
  EXPECT_EQ(joins(), 13);
  EXPECT_EQ(lists(), std::vector<std::size_t>{2}) << "the next whole list waits for its pace";
  wait(1200);
  // Ten cycles end in a single further list, not ten.
  EXPECT_EQ(lists(), (std::vector<std::size_t>{2, 2})) << "then comes once, with every room";

  // Changes reach the member as they happen, as before.
  ASSERT_TRUE(b.session.CreateRoom(Room("third")));
  ASSERT_TRUE(PumpUntil(all, [&] { return b.session.inRoom(); }));
  wait(300);
  // The last entry is 1: a change carries just the new room, not all three.
  EXPECT_EQ(lists(), (std::vector<std::size_t>{2, 2, 1}));
}

TEST_F(RoomFlow, CustomPropertiesReachEveryPlayerAndTheSetterSeesThemAtOnce) {
  b.session.SetLocalProperties({{"PlayerLives", std::int64_t(3)}});  // before joining: carried in
  Gather({&b});
  // Bob set this before he was in any room, so Ann can only have it from his joining.
  EXPECT_EQ(Describe(a.session.FindPlayer(2)->customProperties), "{PlayerLives:3}");

  b.session.SetLocalProperties({{"IsPlayerReady", true}});
  // Read with no pumping in between: the setter's own table is merged at once, without waiting for
  // the server. The older key stays.
  EXPECT_EQ(Describe(b.session.LocalPlayer()->customProperties), "{IsPlayerReady:true,PlayerLives:3}");
  ASSERT_TRUE(PumpUntil(all, [&] {
    // The event carries only the key that changed, while the table checked below holds both.
    return a.rec.Saw("Properties 2 {IsPlayerReady:true}") && b.rec.Saw("Properties 2 {IsPlayerReady:true}");
  }));
  EXPECT_EQ(Describe(a.session.FindPlayer(2)->customProperties), "{IsPlayerReady:true,PlayerLives:3}");
  // A nil value removes the key.
  b.session.SetLocalProperties({{"PlayerLives", Value{}}});
  // One key is left, IsPlayerReady, as PlayerLives was removed.
  ASSERT_TRUE(PumpUntil(all, [&] { return a.session.FindPlayer(2)->customProperties.size() == 1; }));
}

TEST_F(RoomFlow, KeepInactiveHoldsTheSlotForTheTimeToLive) {
  // The server counts the time-to-live on its own clock, in wall time: long enough that a phone
  // on a busy machine is back well within it, short enough to wait out.
  constexpr int kTtlMs = 1000;
  Gather({&b}, Room("ttl", 4, kTtlMs));
  // The owner is sent as 0; the phones that receive a creation see the sender's actor number
  // there.
  CreationInfo bike{0, b.session.AllocateViewIds(1), 1, "Bike", {}, {}, 0, {}};
  // View identities start at the actor number times 1000 plus 1, so actor 2 gets 2001 first.
  ASSERT_EQ(bike.viewId, 2001);
  b.session.SendCreate(bike);
  ASSERT_TRUE(PumpUntil(all, [&] { return a.rec.Saw("Created 2001 Bike"); }));

  b.session.LeaveRoom(true);
  ASSERT_TRUE(PumpUntil(all, [&] { return a.rec.Saw("PlayerLeft 2 inactive"); }));
  // A player who is away keeps the slot but is not in the list.
  EXPECT_THAT(Actors(a.session), ElementsAre(1));
  // Back within the time-to-live: the same actor number, and its creation is still there.
  b.session.JoinRoom("ttl");
  // The record already has Bob's first entry from Gather, so his return makes it two.
  ASSERT_TRUE(PumpUntil(all, [&] { return b.session.inRoom() && a.rec.CountOf("PlayerEntered 2") == 2; }));
  EXPECT_EQ(b.session.localActor(), 2);
  EXPECT_TRUE(a.rec.destroyed.empty());

  // Gone for longer than that: the slot and the creation go on every phone, and not before.
  const auto left = std::chrono::steady_clock::now();
  b.session.LeaveRoom(true);
  // Half the time-to-live, 500 ms: still well short of the end, so nothing may be destroyed yet.
  PumpFor(all, kTtlMs / 2);
  EXPECT_TRUE(a.rec.destroyed.empty()) << "the slot went before its time-to-live";
  // Waits up to ten seconds for something due after one, so a slow machine does not fail the test.
  ASSERT_TRUE(PumpUntil(all, [&] { return a.rec.Saw("Destroyed 2001"); }, 10 * kTtlMs));
  EXPECT_GE(std::chrono::steady_clock::now() - left, std::chrono::milliseconds(kTtlMs));
  c.session.JoinRoom("ttl");
  ASSERT_TRUE(PumpUntil(all, [&] { return c.session.inRoom(); }));
  // Number 2 is not given out again after its slot has gone; the next newcomer is 3.
  EXPECT_EQ(c.session.localActor(), 3);
  // The expired slot's creation is no longer handed to late joiners.
  EXPECT_TRUE(c.rec.created.empty());
}

TEST_F(RoomFlow, ASlotLeftInactiveGoesWhenItsConnectionClosesForOnlyThatConnectionCouldTakeItBack) {
  // A whole minute to live, so a slot that goes much sooner went because of the closed connection
  // and not because its time ran out.
  Gather({&b, &c}, Room("ttl", 4, 60000));
  b.session.SendCreate(CreationInfo{0, b.session.AllocateViewIds(1), 1, "Bike", {}, {}, 0, {}});
  c.session.SendCreate(CreationInfo{0, c.session.AllocateViewIds(1), 1, "Bike", {}, {}, 0, {}});
  // Two creations, Bob's 2001 and Cid's 3001, have to be known to Ann before their removal can be
  // seen.
  ASSERT_TRUE(PumpUntil(all, [&] { return a.rec.created.size() == 2; }));
  b.session.LeaveRoom(true);
  b.session.Disconnect();  // the way the lobby leaves the online mode
  ASSERT_TRUE(PumpUntil(all, [&] { return a.rec.Saw("Destroyed 2001"); }));
  c.session.Disconnect();  // straight away, without leaving first
  ASSERT_TRUE(PumpUntil(all, [&] { return a.rec.Saw("Destroyed 3001") && a.rec.Saw("PlayerLeft 3"); }));
  EXPECT_THAT(Actors(a.session), ElementsAre(1));
}

TEST_F(RoomFlow, LateJoinersGetCachedCreationsAndALeaverTakesItsObjectsAlong) {
  Gather({&b});
  CreationInfo info{0, a.session.AllocateViewIds(2), 2, "ZelvoPolice Bike", {43.6f, 20, 1959.3f}, {0, 1, 0, 0}, 0,
                    {std::int64_t(7)}};
  // Sent with two view identities; later the object is known by the first, 1001.
  a.session.SendCreate(info);
  ASSERT_TRUE(PumpUntil(all, [&] { return b.rec.created.size() == 1; }));
  EXPECT_EQ(b.rec.created[0].owner, 1);
  EXPECT_TRUE(a.rec.created.empty());  // the creator made its own at once

  c.session.JoinRoom("r1");
  ASSERT_TRUE(PumpUntil(all, [&] { return c.rec.created.size() == 1; }));
  CreationInfo expected = info;
  // The copy Cid gets must match what Ann sent in every field but the owner, which was sent as 0
  // and arrives as 1.
  expected.owner = 1;
  EXPECT_EQ(c.rec.created[0], expected);

  a.session.LeaveRoom(false);
  ASSERT_TRUE(PumpUntil(all, [&] { return b.rec.Saw("Destroyed 1001") && c.rec.Saw("Destroyed 1001"); }));
}

TEST_F(RoomFlow, CallsFromSeveralSendersArriveOnceInOneOrderWithTheTrueSender) {
  Gather({&b, &c});
  // Three phones send 40 calls each, so each phone should end up with 120, its own included.
  constexpr int kEach = 40;
  for (int i = 0; i < kEach; ++i)
    for (Phone* p : all) p->session.SendCall(1, "s1", {std::string(p->session.nickName()), std::int64_t(i)});
  ASSERT_TRUE(PumpUntil(all, [&] {
    for (Phone* p : all)
      if (p->rec.calls.size() < 3 * kEach) return false;
    return true;
  }));
  for (Phone* p : all) {
    // The wait above ends at 120 or more; this exact count is what catches a call delivered twice.
    ASSERT_EQ(p->rec.calls.size(), std::size_t(3 * kEach));
    // Compares whole lists, so it requires one common order across all senders and not just order
    // within each.
    EXPECT_EQ(p->rec.calls, a.rec.calls) << "phone " << p->session.nickName();
  }
  // The next number expected from each sender; a sender not seen yet starts at 0, the value a map
  // gives a new key.
  std::map<std::int64_t, std::int64_t> next;
  for (const CallRelayed& call : a.rec.calls) {
    const Player* sender = a.session.FindPlayer(call.sender);
    ASSERT_NE(sender, nullptr);
    // The name was put in by the sending phone and the number is the one received with the call,
    // so a match shows that the call is credited to the right player.
    EXPECT_EQ(std::get<std::string>(call.args[0]), sender->nickName);
    EXPECT_EQ(std::get<std::int64_t>(call.args[1]), next[call.sender]++);  // each sender's order kept
  }
}

TEST_F(RoomFlow, OnlyTheOwnerStreamsAnObjectAndOthersReceiveIt) {
  Gather({&b, &c});
  CreationInfo info{0, b.session.AllocateViewIds(1), 1, "Bike", {}, {}, 0, {}};
  b.session.SendCreate(info);
  ASSERT_TRUE(PumpUntil(all, [&] { return a.rec.created.size() == 1 && c.rec.created.size() == 1; }));
  b.session.SendStream(info.viewId, {true, 1.0f});
  c.session.SendStream(info.viewId, {false, -1.0f});  // not the owner: dropped by the server
  ASSERT_TRUE(PumpUntil(all, [&] { return !a.rec.streams.empty() && !c.rec.streams.empty(); }));
  // Gives a wrongly relayed stream time to arrive before the exact counts below are checked.
  PumpFor(all, 50);
  ASSERT_EQ(a.rec.streams.size(), 1u);
  EXPECT_EQ(a.rec.streams[0], (StreamRelayed{2, info.viewId, {true, 1.0f}}));
  EXPECT_TRUE(b.rec.streams.empty());  // no echo to the owner
  EXPECT_TRUE(relay.log().Contains("dropped Stream from peer"));
  EXPECT_TRUE(c.session.inRoom());  // a stray stream is not a reason to drop anyone

  // Scene views (identities below 1000) are written by the master client only.
  a.session.SendStream(5, {std::int64_t(1)});
  b.session.SendStream(5, {std::int64_t(2)});
  // Cid already has Bob's stream from above, so Ann's is the second. Bob's must not follow it,
  // which the further 50 ms give time to show.
  ASSERT_TRUE(PumpUntil(all, [&] { return c.rec.streams.size() == 2; }));
  PumpFor(all, 50);
  EXPECT_EQ(c.rec.streams.back(), (StreamRelayed{1, 5, {std::int64_t(1)}}));
}

TEST_F(RoomFlow, AKilledPhoneIsDroppedAfterTheTimeoutAndTheMasterPassesOn) {
  // The room would keep an inactive slot for ten seconds, but a phone that vanishes must lose its
  // slot and its objects without that wait.
  Gather({&b, &c}, Room("r1", 4, 10000));
  a.session.SendCreate(CreationInfo{0, a.session.AllocateViewIds(1), 1, "Bike", {}, {}, 0, {}});
  ASSERT_TRUE(PumpUntil(all, [&] { return c.rec.created.size() == 1; }));
  a.session.Abandon();  // no leave, no disconnect: the phone is just gone
  // Ann's phone is left out of the pumping from here on.
  Phones rest{&b, &c};
  // Nobody tells the server that Ann has gone, so it has to notice the silence first. Hence the
  // longer limit of five seconds.
  ASSERT_TRUE(PumpUntil(rest, [&] { return b.rec.Saw("MasterSwitched 2") && c.rec.Saw("MasterSwitched 2"); }, 5000));
  EXPECT_TRUE(c.rec.Saw("PlayerLeft 1"));
  EXPECT_THAT(Actors(c.session), ElementsAre(2, 3));
  EXPECT_TRUE(c.rec.Saw("Destroyed 1001")) << "the vanished phone's objects go with it";
  // Shows that the room still works after the loss: a call from Cid reaches Bob, the new master.
  c.session.SendCall(1, "ping", {});
  ASSERT_TRUE(PumpUntil(rest, [&] { return b.rec.calls.size() == 1; }));
}

TEST_F(RoomFlow, AnEmptyRoomIsRemovedAndItsNameFreed) {
  Gather({&b});
  a.session.LeaveRoom(false);
  b.session.LeaveRoom(true);  // inactive slots do not keep a room alive
  ASSERT_TRUE(PumpUntil(all, [&] { return relay.log().Contains("room removed \"r1\""); }));
  c.session.JoinRoom("r1");
  ASSERT_TRUE(PumpUntil(all, [&] { return c.rec.Saw("JoinRoomFailed 2"); }));
  c.session.CreateRoom(Room("r1"));
  ASSERT_TRUE(PumpUntil(all, [&] { return c.session.inRoom(); }));
  // The new room shares only the name with the old one. Its numbers start again at 1 and do not go
  // on to 3.
  EXPECT_EQ(c.session.localActor(), 1);
}

TEST_F(RoomFlow, OperationsOutOfStateAreRefusedOnThePhone) {
  // Ann is connected but in no room and no lobby. These calls return false at once, and nothing is
  // pumped to get the answer.
  EXPECT_FALSE(a.session.SendCall(1, "s1", {}));
  EXPECT_FALSE(a.session.LeaveRoom(true));
  EXPECT_FALSE(a.session.LeaveLobby());
  Gather({});
  // From inside a room, neither the lobby nor another room can be asked for.
  EXPECT_FALSE(a.session.JoinLobby());
  EXPECT_FALSE(a.session.CreateRoom(Room("other")));
}

TEST_F(RoomFlow, WhatWouldExceedTheServersLimitsIsRefusedOnThePhoneNotByDisconnecting) {
  Gather({&b});
  const std::string longLine(2000, 'x');  // a very long chat line
  // The same long line is tried as a call, a property and a stream, since each has its own way to
  // the server.
  EXPECT_FALSE(a.session.SendCall(1, "s1", {longLine}));
  EXPECT_FALSE(a.session.SetLocalProperties({{"big", longLine}}));
  EXPECT_FALSE(a.session.SendStream(1, {longLine}));
  EXPECT_TRUE(a.session.SendCall(1, "s1", {std::string("short")}));
  // Exactly one call reaches Bob: the short one, which also shows that the refusals left Ann's
  // session usable.
  ASSERT_TRUE(PumpUntil(all, [&] { return b.rec.calls.size() == 1; }));
  EXPECT_TRUE(a.session.inRoom());
  // The server refused nothing, so the long messages were stopped on the phone itself.
  EXPECT_EQ(relay.stats().refused.load(), 0u);
  // The phone also notes the refusal in its own log.
  EXPECT_NE(std::find_if(a.log.begin(), a.log.end(), [](const std::string& l) { return l.find("not sent") != std::string::npos; }),
            a.log.end());

  Phone longName{std::string(100, 'n')};
  // A name of 100 characters makes Connect fail straight away, without pumping or an answer from
  // the relay.
  EXPECT_FALSE(longName.Connect(relay));
}

}  // namespace
}  // namespace moto::net::nettest
