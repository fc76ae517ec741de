// The service client in the World's slot: several phones (Worlds) in one process meet on an
// in-process relay over real loopback sockets, and everything reaches components on the main loop.

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "platform/engine/registry.h"
#include "platform/engine/world.h"
#include "platform/net/network_client.h"
#include "platform/net/pose_sync.h"
#include "platform/net/register_net_components.h"
#include "platform/net/service_callbacks.h"
#include "support/test_content.h"
#include "tests/platform/net/net_test_support.h"

namespace moto::net::nettest {
namespace {

/// A room screen's chat: named calls on a scene view, with typed arguments.
class Chat : public NetworkedBehaviour {
 public:
  MOTO_COMPONENT(Chat)
  void Awake() override {
    // Calls are looked up by these strings, not by the C++ names. A call under an unregistered
    // name is dropped with "no such method" in the log.
    networkView()->RegisterCall("s1", this, &Chat::s1);
    networkView()->RegisterCall("count", this, &Chat::count);
    networkView()->RegisterCall("go", this, &Chat::go);
  }
  /// Like the room's start command: every phone loads the race scene through the service.
  void go() { network()->LoadLevel(1); }
  void s1(std::string line) {
    // Both lists grow once per call, so lines[i] and senders[i] describe the same call. The sender
    // is read while the call is still being handled.
    lines.push_back(line);
    senders.push_back(networkView()->currentCall().sender);
  }
  void count(float a) { counts.push_back(a); }
  std::vector<std::string> lines;
  std::vector<std::int64_t> senders;
  std::vector<float> counts;
};

/// A bike's rider state in its view's stream, the way the game's stream component writes it.
class RiderState : public NetworkedBehaviour {
 public:
  MOTO_COMPONENT(RiderState)
  void OnSerializeView(ViewStream& s, const MessageInfo&) override {
    // Reading must mirror writing in order and type: a bool, then a float. A stream whose first
    // item is a string fails at the first read and is dropped with a log line.
    if (s.isWriting()) {
      s.SendNext(reversing);
      s.SendNext(motorInput);
    } else {
      reversing = s.ReceiveNext<bool>();
      motorInput = s.ReceiveNext<float>();
    }
  }
  bool reversing = false;
  float motorInput = 0;
};

/// Writes down every service event it is given.
class Listener : public ServiceCallbacks {
 public:
  MOTO_COMPONENT(Listener)
  void OnConnectedToMaster() override { Add("ConnectedToMaster"); }
  void OnJoinedLobby() override { Add("JoinedLobby"); }
  void OnLeftLobby() override { Add("LeftLobby"); }
  void OnRoomListUpdate(const std::vector<RoomInfo>& rooms) override { Add("RoomList " + std::to_string(rooms.size())); }
  // The state name is taken inside the callback, so "JoinedRoom Joined" shows that the client had
  // already changed state when the event arrived.
  void OnJoinedRoom() override { Add("JoinedRoom " + std::string(network()->stateName())); }
  void OnLeftRoom() override { Add("LeftRoom"); }
  void OnJoinRandomFailed(ErrorCode, std::string_view) override { Add("JoinRandomFailed"); }
  void OnPlayerEnteredRoom(const Player& p) override { Add("Entered " + p.nickName); }
  void OnPlayerLeftRoom(const Player& p) override { Add("Left " + p.nickName); }
  void OnMasterClientSwitched(const Player& p) override { Add("Master " + p.nickName); }
  void OnPlayerPropertiesUpdate(const Player& p, const PropertyTable& c) override {
    Add("Properties " + p.nickName + " " + Describe(c));
  }
  void Add(std::string e) { events.push_back(std::move(e)); }
  bool Saw(const std::string& e) const { return std::find(events.begin(), events.end(), e) != events.end(); }
  std::vector<std::string> events;
};

// View 1 is fixed in the scene, so every phone in the lobby has the same id for its chat and a
// call can name it without anything being created first.
const char* kLobby = R"({"objects": [
  {"name": "RoomScreen", "components": [{"type": "NetworkView", "viewID": 1}, {"type": "Chat"}]},
  {"name": "Panel", "components": [{"type": "Listener"}]}]})";
// Has no view 1 and no Chat, so a call for the lobby's view finds no target once this scene is
// loaded. The Listener is repeated because WorldPhone::listener() needs one in each scene.
const char* kRace = R"({"objects": [{"name": "Track"}, {"name": "Panel", "components": [{"type": "Listener"}]}]})";
// Two views, one on the root and one on Body, so each bike takes two ids: the first of actor 1
// gets 1001 and 1002, the next starts at 1003.
const char* kBike = R"({"name": "Bike", "components": [
  {"type": "NetworkView"}, {"type": "RiderState"}, {"type": "PoseSync", "positionRate": 20}],
  "children": [{"name": "Body", "components": [{"type": "NetworkView"}]}]})";

struct WorldPhone {
  WorldPhone(const ComponentRegistry& registry, const test::TestContent& content, LocalRelay* relay, std::string nick)
      : world(registry, content.Settings()) {
    NetworkClientOptions o;
    o.relay = relay;
    o.session.timeoutMinMs = 2000;
    o.session.timeoutMaxMs = 4000;
    // The client is installed before the lobby loads, so the scene's networked components wake in
    // a world that already has it.
    client = &NetworkClient::Install(world, o);
    client->settings.appId = kAppId;
    client->settings.fixedRegion = "eu";
    client->SetNickName(std::move(nick));
    world.LoadSceneNow("Lobby");
  }
  // Dereferences the result, so the current scene must hold a Listener. chat() returns a pointer
  // instead, because the race scene has no Chat.
  Listener& listener() { return *world.FindObjectOfType<Listener>(); }
  Chat* chat() { return world.FindObjectOfType<Chat>(); }
  World world;
  NetworkClient* client = nullptr;
};

class NetworkWorld : public ::testing::Test {
 protected:
  NetworkWorld() {
    RegisterEngineComponents(registry);
    RegisterNetComponents(registry);
    registry.Register<Chat>();
    registry.Register<RiderState>();
    registry.Register<Listener>();
    content.Write("build.json", R"({"scenes": ["Lobby", "Race"]})");
    content.Scene("Lobby", kLobby);
    content.Scene("Race", kRace);
    content.Template("Bike", kBike);
  }
  /// Templates of the content that are not made for networked creation, and one that is by copying one.
  void AddOtherTemplates() {
    content.Template("Hud", R"({"name": "Hud", "components": [{"type": "RiderState"}]})");
    content.Template("Scene Thing", R"({"name": "Scene Thing", "components": [{"type": "NetworkView", "viewID": 5}]})");
    content.Template("Painted Bike", R"({"name": "Painted Bike", "template": "Bike"})");
  }
  WorldPhone& Add(std::string nick) {
    phones.push_back(std::make_unique<WorldPhone>(registry, content, &relay, std::move(nick)));
    return *phones.back();
  }
  /// Runs a frame on every phone until `done` holds.
  bool FrameUntil(const std::function<bool()>& done, int timeoutMs = 3000) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < until) {
      for (auto& p : phones) p->world.Frame(0.016f);
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return done();
  }
  void FrameFor(int ms) { FrameUntil([] { return false; }, ms); }
  /// Every phone connects, the first creates "room", the others join it in order.
  void Gather() {
    for (auto& p : phones) ASSERT_TRUE(p->client->ConnectUsingSettings());
    ASSERT_TRUE(FrameUntil([&] {
      for (auto& p : phones)
        if (!p->client->isConnectedAndReady()) return false;
      return true;
    }));
    phones[0]->client->CreateRoom("room", RoomOptions{4, 0});
    ASSERT_TRUE(FrameUntil([&] { return phones[0]->client->inRoom(); }));
    for (std::size_t i = 1; i < phones.size(); ++i) {
      phones[i]->client->JoinRoom("room");
      ASSERT_TRUE(FrameUntil([&] { return phones[i]->client->inRoom(); }));
    }
    ASSERT_TRUE(FrameUntil([&] { return phones[0]->client->PlayerList().size() == phones.size(); }));
  }

  // Members are destroyed in reverse order, so the phones go first, while the relay, content and
  // registry they were built with still exist. Keep phones last.
  ComponentRegistry registry;
  test::TestContent content;
  LocalRelay relay{FastSettings()};
  std::vector<std::unique_ptr<WorldPhone>> phones;
};

TEST_F(NetworkWorld, ServiceEventsReachTheCallbackComponentsOnTheMainLoop) {
  WorldPhone& a = Add("Ann");
  WorldPhone& b = Add("Bob");
  EXPECT_EQ(a.client->stateName(), "PeerCreated");
  ASSERT_TRUE(a.client->ConnectUsingSettings());
  ASSERT_TRUE(FrameUntil([&] { return a.listener().Saw("ConnectedToMaster"); }));
  a.client->JoinLobby();
  ASSERT_TRUE(FrameUntil([&] { return a.client->inLobby(); }));
  EXPECT_TRUE(a.listener().Saw("JoinedLobby"));

  ASSERT_TRUE(b.client->ConnectUsingSettings());
  ASSERT_TRUE(FrameUntil([&] { return b.client->isConnectedAndReady(); }));
  // No room exists yet, so a random join has nothing to pick. This step must stay ahead of
  // CreateRoom.
  b.client->JoinRandomRoom();
  ASSERT_TRUE(FrameUntil([&] { return b.listener().Saw("JoinRandomFailed"); }));
  b.client->CreateRoom("Room 1234", RoomOptions{4, 10000});
  ASSERT_TRUE(FrameUntil([&] { return b.listener().Saw("JoinedRoom Joined"); }));
  // Ann is still in the lobby, which is how she hears of Bob's room. She leaves it only after this
  // check.
  ASSERT_TRUE(FrameUntil([&] { return a.listener().Saw("RoomList 1"); }));
  EXPECT_TRUE(FrameUntil([&] { return a.client->countOfPlayers() == 2; }));

  a.client->LeaveLobby();
  ASSERT_TRUE(FrameUntil([&] { return a.listener().Saw("LeftLobby"); }));
  a.client->JoinRoom("Room 1234");
  ASSERT_TRUE(FrameUntil([&] { return a.client->inRoom() && b.listener().Saw("Entered Ann"); }));
  a.client->SetLocalPlayerProperties({{"IsPlayerReady", true}});
  ASSERT_TRUE(FrameUntil([&] { return b.listener().Saw("Properties Ann {IsPlayerReady:true}"); }));
  // Needs no wait of its own: the sender also gets the event for its own change, and Bob has
  // already received it.
  EXPECT_TRUE(a.listener().Saw("Properties Ann {IsPlayerReady:true}"));
  EXPECT_TRUE(b.client->isMasterClient());
  // Bob created the room and is its master, so his leaving must pass the role to Ann, the only one
  // left.
  b.client->LeaveRoom(true);
  ASSERT_TRUE(FrameUntil([&] { return a.listener().Saw("Master Ann") && a.client->isMasterClient(); }));
  EXPECT_TRUE(a.listener().Saw("Left Bob"));
  ASSERT_TRUE(FrameUntil([&] { return b.listener().Saw("LeftRoom"); }));
}

TEST_F(NetworkWorld, NamedCallsRunOnEveryPhoneInOneOrderThroughTheServer) {
  for (const char* n : {"Ann", "Bob", "Cid"}) Add(n);
  Gather();
  for (int i = 0; i < 5; ++i)
    for (auto& p : phones) p->chat()->networkView()->Call("s1", "\n  " + p->client->nickName() + ": " + std::to_string(i));
  // Not run here before it comes back through the server.
  EXPECT_TRUE(phones[0]->chat()->lines.empty());
  // Three phones with five calls each make 15 lines on every phone, the sender's own included.
  ASSERT_TRUE(FrameUntil([&] {
    for (auto& p : phones)
      if (p->chat()->lines.size() < 15) return false;
    return true;
  }));
  for (auto& p : phones) {
    // Comparing whole lists with the first phone's checks the order as well as the content,
    // whatever way the relay interleaved the senders.
    EXPECT_EQ(p->chat()->lines, phones[0]->chat()->lines);
    EXPECT_EQ(p->chat()->senders, phones[0]->chat()->senders);
  }
  // Ann's world runs first in each round, so her calls are sent ahead of the others'. She is actor
  // 1 because she created the room.
  EXPECT_EQ(phones[0]->chat()->lines[0], "\n  Ann: 0");
  EXPECT_EQ(phones[0]->chat()->senders[0], 1);

  phones[1]->chat()->networkView()->Call("count", 3.0f);
  ASSERT_TRUE(FrameUntil([&] { return phones[0]->chat()->counts == std::vector<float>{3.0f}; }));
}

TEST_F(NetworkWorld, BadCallsAreDroppedWithALogLineOnTheReceivingPhone) {
  Add("Ann");
  Add("Bob");
  Gather();
  // The raw session sends whatever it is given, so the test can name a view that does not exist
  // and pass arguments that do not fit.
  ClientSession& s = phones[1]->client->session();
  s.SendCall(1, "count", {std::string("three")});
  s.SendCall(1, "count", {});
  s.SendCall(1, "nothing", {});
  s.SendCall(77, "s1", {std::string("x")});
  Log& log = phones[0]->world.log();
  // Calls arrive in the order sent, so once the last one is logged the three before it have been
  // handled, and the checks below need no wait.
  ASSERT_TRUE(FrameUntil([&] { return log.Contains("no object with view 77"); }));
  EXPECT_TRUE(log.Contains("dropped call \"count\" from actor 2 on view 1: argument 1 is string"));
  EXPECT_TRUE(log.Contains("dropped call \"count\" from actor 2 on view 1: takes 1 arguments, the call brought 0"));
  EXPECT_TRUE(log.Contains("dropped call \"nothing\" from actor 2 on view 1: no such method"));
  EXPECT_TRUE(phones[0]->chat()->counts.empty());
  // A stream that does not read as its observers expect is dropped too.
  GameObject* bike = phones[1]->client->Instantiate("Bike", {}, {});
  ASSERT_NE(bike, nullptr);
  // Bob is actor 2, so his first view is 2001, just as actor 1 starts at 1001.
  ASSERT_TRUE(FrameUntil([&] { return phones[0]->client->FindView(2001) != nullptr; }));
  // Bob owns this view, so the stream comes from the right actor and fails only on its content:
  // RiderState reads a bool first.
  s.SendStream(2001, {std::string("not a bool")});
  ASSERT_TRUE(FrameUntil([&] { return log.Contains("dropped a stream for view 2001 from actor 2: item 1 is string"); }));
}

TEST_F(NetworkWorld, NetworkedCreationsHaveOneOwnerCopiesFollowAndGoWithTheirOwner) {
  WorldPhone& a = Add("Ann");
  WorldPhone& b = Add("Bob");
  Gather();
  GameObject* own = a.client->Instantiate("Bike", {43.60894f, 19.99997f, 1959.274f}, Quaternion::Euler(1.139f, 154.974f, -0.873f));
  ASSERT_NE(own, nullptr);
  auto* view = own->GetComponent<NetworkView>();
  EXPECT_EQ(view->viewId(), 1001);
  EXPECT_EQ(own->transform().Find("Body")->gameObject().GetComponent<NetworkView>()->viewId(), 1002);
  EXPECT_TRUE(view->isMine());
  EXPECT_EQ(view->ownerActor(), 1);

  ASSERT_TRUE(FrameUntil([&] { return b.client->FindView(1001) != nullptr; }));
  NetworkView* copy = b.client->FindView(1001);
  EXPECT_FALSE(copy->isMine());
  EXPECT_EQ(copy->owner()->nickName, "Ann");
  // Compared exactly: the creation has to carry the position without rounding.
  EXPECT_EQ(copy->gameObject().transform().position(), (Vector3{43.60894f, 19.99997f, 1959.274f}));
  EXPECT_NE(b.client->FindView(1002), nullptr);

  // The owner's state and pose reach the copy; the copy's own values never go back.
  auto* rider = own->GetComponent<RiderState>();
  rider->reversing = true;
  rider->motorInput = -1;
  own->transform().SetPosition({50, 20, 1960});
  auto* copyRider = copy->gameObject().GetComponent<RiderState>();
  auto* copyPose = copy->gameObject().GetComponent<PoseSync>();
  ASSERT_TRUE(FrameUntil([&] { return copyRider->reversing && copyRider->motorInput == -1; }));
  ASSERT_TRUE(FrameUntil([&] {
    // The pose gets a tolerance of 0.01, unlike the creation above, because here the copy follows
    // its owner through PoseSync.
    return math::Distance(copy->gameObject().transform().position(), {50, 20, 1960}) < 0.01f;
  }));
  EXPECT_TRUE(copyPose->received);
  // Changes the copy only. The frames that follow give the value time to travel, so an owner still
  // at -1 shows that copies do not write back.
  copyRider->motorInput = 0.5f;
  FrameFor(100);
  EXPECT_EQ(rider->motorInput, -1);

  // A later joiner gets the cached creation.
  WorldPhone& c = Add("Cid");
  ASSERT_TRUE(c.client->ConnectUsingSettings());
  ASSERT_TRUE(FrameUntil([&] { return c.client->isConnectedAndReady(); }));
  c.client->JoinRoom("room");
  ASSERT_TRUE(FrameUntil([&] { return c.client->FindView(1001) != nullptr; }));
  EXPECT_EQ(c.client->FindView(1001)->ownerActor(), 1);

  // The owner leaves for good: its objects go on every phone.
  a.client->LeaveRoom(false);
  // Checks both remaining phones: Bob, who saw the bike created, and Cid, who got it on joining.
  ASSERT_TRUE(FrameUntil([&] { return !b.client->FindView(1001) && !c.client->FindView(1001); }));
  EXPECT_EQ(b.world.Find("Bike"), nullptr);
  EXPECT_EQ(a.world.Find("Bike"), nullptr);  // and on its own phone, having left the room
}

TEST_F(NetworkWorld, MessagesWaitDuringASceneLoadAndArriveInTheNewScene) {
  WorldPhone& a = Add("Ann");
  WorldPhone& b = Add("Bob");
  Gather();
  b.client->LoadLevel(1);
  // The queue stops as soon as the load is requested, before any frame runs, so nothing can slip
  // into the old scene.
  EXPECT_FALSE(b.client->isMessageQueueRunning());
  ASSERT_NE(a.client->Instantiate("Bike", {}, {}), nullptr);
  a.world.Frame(0.016f);  // sends the creation
  // Gives the relay time to pass the creation on. FrameUntil will not do here, since it would also
  // run Bob's frames and finish the load too early.
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  b.world.Frame(0.016f);  // the creation arrives while the load is pending: it waits
  EXPECT_EQ(b.world.sceneName(), "Race");
  EXPECT_GT(b.client->session().pendingIncoming(), 0u);
  EXPECT_EQ(b.client->FindView(1001), nullptr);
  // The queue is running again by the end of the frame that loaded the scene, yet the creation is
  // handled only in the next one.
  EXPECT_TRUE(b.client->isMessageQueueRunning());
  b.world.Frame(0.016f);
  NetworkView* copy = b.client->FindView(1001);
  ASSERT_NE(copy, nullptr);
  // A further frame shows that the copy stays in the new scene and is not swept away with the old
  // one.
  b.world.Frame(0.016f);
  EXPECT_NE(b.world.Find("Bike"), nullptr) << "the copy lives in the race scene";
  EXPECT_EQ(b.client->stateName(), "Joined");
}

TEST_F(NetworkWorld, WhatFollowsAStartCommandInTheSameFrameWaitsForTheNewScene) {
  WorldPhone& a = Add("Ann");
  WorldPhone& b = Add("Bob");
  Gather();
  FrameFor(100);  // what the room had still to say has arrived
  a.chat()->networkView()->Call("go");
  a.client->session().SendCall(1, "s1", {std::string("after the start")});
  a.world.Frame(0.016f);
  // Both reach Bob's phone before its next frame, however long the relay takes on a busy
  // machine: taken off the socket, not yet handled.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (b.client->session().pendingIncoming() < 2 && std::chrono::steady_clock::now() < until) {
    b.client->session().Poll();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_GE(b.client->session().pendingIncoming(), 2u);
  b.world.Frame(0.016f);  // "go" and the chat line arrive together; only "go" is handled
  EXPECT_EQ(b.world.sceneName(), "Race");
  // On a busy machine a late message of the room's own may share the poll, so the chat line is
  // one of what waits rather than all of it.
  EXPECT_GE(b.client->session().pendingIncoming(), 1u);
  EXPECT_TRUE(b.world.log().Count("no object with view 1") == 0);
  b.world.Frame(0.016f);  // in the race scene the lobby's view is gone: the line is dropped there
  EXPECT_TRUE(b.world.log().Contains("dropped call \"s1\" from actor 1: no object with view 1"));
}

TEST_F(NetworkWorld, ALostConnectionTakesTheOthersCopiesAndLeavesThisPhonesOwnObjects) {
  // A relay of the test's own, so that it can go away under the phones.
  auto server = std::make_unique<LocalRelay>(FastSettings());
  ASSERT_TRUE(server->running()) << server->error();
  phones.push_back(std::make_unique<WorldPhone>(registry, content, server.get(), "Ann"));
  phones.push_back(std::make_unique<WorldPhone>(registry, content, server.get(), "Bob"));
  WorldPhone& a = *phones[0];
  Gather();
  ASSERT_NE(a.client->Instantiate("Bike", {}, {}), nullptr);
  ASSERT_NE(phones[1]->client->Instantiate("Bike", {5, 0, 0}, {}), nullptr);
  ASSERT_TRUE(FrameUntil([&] { return a.client->FindView(2001) && phones[1]->client->FindView(1001); }));

  server.reset();
  ASSERT_TRUE(FrameUntil([&] { return a.client->state() == ClientState::Disconnected; }, 10000));
  a.world.Frame(0.016f);  // removals take effect at the end of a frame
  EXPECT_EQ(a.client->FindView(2001), nullptr) << "Bob's copy went";
  NetworkView* own = a.client->FindView(1001);
  ASSERT_NE(own, nullptr) << "Ann's bike stays in her scene";
  EXPECT_FALSE(own->gameObject().destroyed());
  EXPECT_TRUE(own->isMine());
  EXPECT_EQ(a.world.FindObjectsOfType<RiderState>().size(), 1u);
}

TEST_F(NetworkWorld, AnOwnersSceneChangeLetsTheRoomForgetItsObjectWhileNetworkedRemovalGoesEverywhere) {
  WorldPhone& a = Add("Ann");
  WorldPhone& b = Add("Bob");
  Gather();
  ASSERT_NE(a.client->Instantiate("Bike", {}, {}), nullptr);
  GameObject* second = a.client->Instantiate("Bike", {5, 0, 0}, {});
  // Each bike takes two ids, so the second one's root view is 1003, not 1002.
  ASSERT_TRUE(FrameUntil([&] { return b.client->FindView(1001) && b.client->FindView(1003); }));

  a.client->Destroy(second);
  ASSERT_TRUE(FrameUntil([&] { return !b.client->FindView(1003); }));
  EXPECT_NE(b.client->FindView(1001), nullptr);

  // Ann goes on to another scene: her bike goes with it, the copy on Bob's phone stays.
  a.client->LoadLevel(1);
  // Runs for a fixed time, since the point is that Bob's copy does not disappear, and there is no
  // event to wait for.
  FrameFor(100);
  EXPECT_EQ(a.client->FindView(1001), nullptr);
  EXPECT_NE(b.client->FindView(1001), nullptr);
  // A player who joins now gets no copy of a bike that no longer exists.
  WorldPhone& c = Add("Cid");
  ASSERT_TRUE(c.client->ConnectUsingSettings());
  ASSERT_TRUE(FrameUntil([&] { return c.client->isConnectedAndReady(); }));
  c.client->JoinRoom("room");
  ASSERT_TRUE(FrameUntil([&] { return c.client->inRoom(); }));
  // Being in the room is not enough: a cached creation could still be on its way, so it gets 100
  // ms to show up before its absence is checked.
  FrameFor(100);
  EXPECT_EQ(c.client->FindView(1001), nullptr);
  EXPECT_EQ(c.world.Find("Bike"), nullptr);
}

TEST_F(NetworkWorld, WithoutAnAddressOrASharedRelayAPhoneStartsItsOwn) {
  World world(registry, content.Settings());
  // Installed without options, so there is no shared relay, and no address is set either. That
  // leaves the client to start its own.
  NetworkClient& client = NetworkClient::Install(world);
  // Differs from the id the fixture's relay lists, so connecting shows that the phone's own relay
  // accepts the id the client was given.
  client.settings.appId = "solo-app";
  world.LoadSceneNow("Lobby");
  ASSERT_TRUE(client.ConnectUsingSettings());
  ASSERT_NE(client.ownRelay(), nullptr);
  // FrameUntil runs only the worlds in phones, and this one is not among them, so the loop is
  // written out here.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
  while (!client.isConnectedAndReady() && std::chrono::steady_clock::now() < until) {
    world.Frame(0.016f);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_EQ(client.stateName(), "ConnectedToMaster");
  EXPECT_EQ(client.countOfPlayers(), 1);
}

}  // namespace
}  // namespace moto::net::nettest

namespace moto::net::nettest {
namespace {

TEST_F(NetworkWorld, ACopyWhoseOwnerFallsSilentStopsSoonAfterItsLastNews) {
  WorldPhone& a = Add("Ann");
  WorldPhone& b = Add("Bob");
  Gather();
  GameObject* own = a.client->Instantiate("Bike", {0, 0, 0}, {});
  ASSERT_NE(own, nullptr);
  ASSERT_TRUE(FrameUntil([&] { return b.client->FindView(1001) != nullptr; }));
  Transform& copy = b.client->FindView(1001)->gameObject().transform();
  // The owner rides on at about 6 m/s for a while, then its phone stops without a word.
  for (int i = 0; i < 120; ++i) {
    // A step of 0.1 per 0.016 s frame is 6.25 m/s. The last step, i = 119, leaves the bike at
    // 11.9.
    own->transform().SetPosition({0.1f * static_cast<float>(i), 0, 0});
    for (auto& p : phones) p->world.Frame(0.016f);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  const float lastKnown = own->transform().position().x;
  // Only Bob's world runs, and without sleeping: 300 frames of 0.016 s are 4.8 s of game time but
  // far less real time, so the relay's timeout of 400 to 800 ms should not remove Ann and her bike
  // first.
  for (int i = 0; i < 300; ++i) b.world.Frame(0.016f);  // nearly 5 s of silence on Bob's phone
  const float x = copy.position().x;
  // At most half a second at the last speed beyond where it was last heard of, not 5 s worth.
  EXPECT_LT(x, lastKnown + 6.25f * 0.5f + 1.0f);
  EXPECT_GT(x, lastKnown - 2.0f);
}

TEST_F(NetworkWorld, AnotherPhoneCanHaveOnlyTemplatesMadeForNetworkedCreationCopiedHere) {
  // The template's name is the other phone's to choose: it must not put any other piece of the
  // content (a second race screen, a lobby) into this phone's scene.
  AddOtherTemplates();
  WorldPhone& a = Add("Ann");
  WorldPhone& b = Add("Bob");
  Gather();
  const struct {
    const char* name;
    bool copied;
    const char* says;  // on the receiving phone, when not copied
  } cases[] = {
      {"Hud", false, "template \"Hud\" has no network view on its root"},
      {"Scene Thing", false, "template \"Scene Thing\" carries a scene view"},
      {"../templates/Bike", false, "no template \"../templates/Bike\""},
      {"Painted Bike", true, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Sent as a tampered phone would, past this phone's own refusal to make it.
    EXPECT_EQ(a.client->Instantiate(c.name, {}, {}) != nullptr, c.copied);
    CreationInfo info;
    info.viewId = a.client->session().AllocateViewIds(1);
    info.templateName = c.name;
    ASSERT_TRUE(a.client->session().SendCreate(info));
    if (c.copied) {
      EXPECT_TRUE(FrameUntil([&] { return b.client->FindView(info.viewId) != nullptr; }));
    } else {
      EXPECT_TRUE(FrameUntil([&] { return b.world.log().Contains(c.says); })) << c.says;
      EXPECT_EQ(b.world.Find(c.name), nullptr);
    }
  }
  EXPECT_EQ(b.world.FindObjectsOfType<RiderState>().size(), 2u) << "the two copies of the painted bike, no hud";
}

}  // namespace
}  // namespace moto::net::nettest
