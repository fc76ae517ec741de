// The room's chat lines and start command, relayed by the server to every phone in one order,
// and the lines and commands that a phone refuses.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/engine/ui_layout.h"
#include "tests/online/lobby_fixture.h"

namespace moto::online::test {
namespace {

// Say only fills the chat field, so the send button or the Return key must follow it. SendRaw goes
// round the field and its handling and puts any method name and arguments on the wire as that
// phone's own actor.
class ChatAndStartTest : public LobbyTest {
 protected:
  static void Say(Phone& p, const std::string& text) { p.Type("InsideRoomPanel/Chat/ChatInput", text); }
  /// Sends straight through the chat view's identity, as a modified phone could.
  static void SendRaw(Phone& p, const std::string& method, const net::ValueList& args) {
    p.Root()->GetComponent<net::NetworkView>()->SendCall(method, args);
  }
};

TEST_F(ChatAndStartTest, ChatLinesArriveInTheSameOrderOnEveryPhoneTheSendersToo) {
  auto ps = Gather(4);
  Phone &a = *ps[0], &b = *ps[1], &c = *ps[2], &d = *ps[3];
  // Four players send in the same frame: Return, the send control, Return with nothing typed.
  Say(a, "hi all");
  // A key press is only queued here and is read when the phone runs its next frame. Ann's field is
  // therefore checked after Frames(1), while Bob's button click has already emptied his field
  // before any frame runs.
  a.keys.Press("return");
  Say(b, "ready?");
  b.Press("InsideRoomPanel/Chat/SendButton");
  // Cid has typed nothing, yet his Return still sends: the expected log holds a line with his name
  // and no text after it.
  c.keys.Press("return");
  Say(d, "go");
  d.keys.Press("return");
  EXPECT_EQ(b.ChatLog(), "") << "a line is shown only when it comes back from the server";
  EXPECT_EQ(b.Obj("InsideRoomPanel/Chat/ChatInput")->GetComponent<InputField>()->text, "");
  Frames(1);
  EXPECT_EQ(a.Obj("InsideRoomPanel/Chat/ChatInput")->GetComponent<InputField>()->text, "");

  ASSERT_TRUE(PumpUntil([&] {
    // Each chat line begins with a line feed, so the count of line feeds is the count of lines.
    // Four senders make four, and waiting for them on every phone keeps the comparison below from
    // reading a log that is still filling.
    for (Phone* p : ps) {
      const std::string log = p->ChatLog();
      if (std::count(log.begin(), log.end(), '\n') < 4) return false;
    }
    return true;
  }));
  const std::string log = a.ChatLog();
  // The order among the four lines is left open, since it depends on which call the server relays
  // first. Each line only has to be somewhere in Ann's log; comparing the other logs with hers
  // then proves one common order.
  for (const char* line : {"\n  Ann: hi all", "\n  Bob: ready?", "\n  Cid: ", "\n  Dee: go"})
    EXPECT_NE(log.find(line), std::string::npos) << line;
  for (Phone* p : ps) EXPECT_EQ(p->ChatLog(), log) << p->client().nickName();
  EXPECT_EQ(a.rpc().scrollRect->verticalNormalizedPosition(), 0) << "the log scrolls to its end";
}

TEST_F(ChatAndStartTest, ALongChatWrapsAtTheViewsWidthAndEndsAtTheBottomOfTheView) {
  auto ps = Gather(2);
  Phone& a = *ps[0];
  constexpr int kLines = 30;  // more than the view holds
  for (int i = 1; i <= kLines; ++i) {
    Say(a, "line " + std::to_string(i) + (i == kLines ? " and a last one long enough to wrap onto a second line at the width" : ""));
    a.Press("InsideRoomPanel/Chat/SendButton");
    ASSERT_TRUE(PumpUntil([&] { return a.ChatLog().find("line " + std::to_string(i)) != std::string::npos; }));
  }
  Frames(1);
  const Vector2 canvas{1280, 720};
  // In these rectangles y is the bottom edge and grows upward, so y + height is the top. A log
  // that has scrolled to its end reaches above the view's top while its own bottom stays at or
  // just above the view's bottom.
  const auto view = a.Obj("InsideRoomPanel/Chat/ChatView")->GetComponent<RectTransform>()->WorldRect(canvas);
  GameObject* log = a.Obj("InsideRoomPanel/Chat/ChatView/Content/Log");
  const auto rect = log->GetComponent<RectTransform>()->WorldRect(canvas);
  const int fontSize = log->GetComponent<Text>()->fontSize;
  EXPECT_LE(rect.width, view.width);
  EXPECT_TRUE(TextFits(log->GetComponent<Text>()->text, fontSize, rect)) << "every line within the log's width, the log as tall as its lines";
  EXPECT_GT(rect.y + rect.height, view.y + view.height) << "the first lines have gone up out of the view";
  EXPECT_GE(rect.y, view.y) << "the newest line is in the view";
  EXPECT_LE(rect.y, view.y + 2.0f * static_cast<float>(fontSize)) << "at its bottom";
}

TEST_F(ChatAndStartTest, ForgedOrMultiLineChatLinesAreDroppedWithALogLine) {
  auto ps = Gather(2);
  Phone &a = *ps[0], &b = *ps[1];
  SendRaw(b, "s1", {std::string("\n  Ann: I give up")});             // another player's name
  SendRaw(b, "s1", {std::string("Bob: no line feed")});              // not the line's form
  SendRaw(b, "s1", {std::string("\n  Bob: hi\n  Ann: bye")});        // a second line under another name
  // An argument that is not a string is logged as a dropped call, not as a dropped chat line,
  // which is why the count below is 3 for four bad calls.
  SendRaw(b, "s1", {std::int64_t(7)});                               // not a line at all
  // The honest line is sent last on the same channel, so once it shows, the four calls before it
  // have been handled. Comparing the whole log, not searching in it, shows that none of them left
  // a trace.
  Say(b, "honest");
  b.Press("InsideRoomPanel/Chat/SendButton");
  ASSERT_TRUE(PumpUntil([&] { return a.ChatLog() == "\n  Bob: honest" && b.ChatLog() == "\n  Bob: honest"; }))
      << '"' << a.ChatLog() << '"';
  for (Phone* p : ps) {
    EXPECT_EQ(p->world->log().Count("dropped a chat line from actor 2"), 3u);
    EXPECT_TRUE(p->world->log().Contains("dropped call \"s1\" from actor 2"));
  }
}

TEST_F(ChatAndStartTest, TheStartLabelReadsAiPlayAloneAndStartGameWithOthers) {
  Phone& a = AddPhone();
  Frames(1);
  EXPECT_EQ(a.TextOf("InsideRoomPanel/StartGameButton/Text"), "Start Game") << "outside a room";
  Login(a, "Ann");
  CreateRoom(a, "Alpha");
  Frames(1);
  EXPECT_EQ(a.TextOf("InsideRoomPanel/StartGameButton/Text"), "Ai Play");
  Phone& b = AddPhone();
  Login(b, "Bob");
  JoinByEntry(b, "Alpha");
  WaitForRoomOf({&a, &b}, 2);
  EXPECT_EQ(a.TextOf("InsideRoomPanel/StartGameButton/Text"), "Start Game");
  EXPECT_EQ(b.TextOf("InsideRoomPanel/StartGameButton/Text"), "Start Game");
}

TEST_F(ChatAndStartTest, AiPlayAloneLoadsTheRaceAgainstTheComputer) {
  auto ps = Gather(1);
  Phone& a = *ps[0];
  // The banner is fetched while the menu scene is still loaded, because the "Ads" object goes with
  // that scene. The shared pointer keeps the view alive so that destroyed() can still be asked
  // afterwards.
  const auto banner = a.world->Find("Ads")->GetComponent<frontend::ad>()->bannerView;
  ASSERT_TRUE(banner);
  ToggleReady(a);
  ASSERT_TRUE(a.StartShown());
  a.Press("InsideRoomPanel/StartGameButton");
  ASSERT_TRUE(PumpUntil([&] { return a.world->sceneName() == "OnlineAiRace"; }));
  // Build positions follow the list in build.json from 0: the menu is 0, the online race 1 and the
  // race against the computer 2.
  EXPECT_EQ(a.world->sceneBuildIndex(), 2);
  EXPECT_EQ(a.world->prefs().GetInt("ai"), 1);
  EXPECT_EQ(a.world->prefs().GetInt("wjsl"), 1);
  EXPECT_TRUE(banner->destroyed()) << "the banner goes before the race";
  EXPECT_EQ(a.client().stateName(), "Joined");
}

TEST_F(ChatAndStartTest, TheStartCommandAloneDoesNotMarkThePlayerAsRacing) {
  auto ps = Gather(1);
  Phone& a = *ps[0];
  // Calling the command directly leaves out both the ready control and the start button. The scene
  // still changes, but PlayerLoadedLevel has to keep the false it got on joining.
  a.rpc().ad();
  ASSERT_TRUE(PumpUntil([&] { return a.world->sceneBuildIndex() == 2; }));
  const auto self = a.client().LocalPlayer();
  ASSERT_TRUE(self);
  const net::Value* racing = net::Find(self->customProperties, "PlayerLoadedLevel");
  ASSERT_NE(racing, nullptr) << "set to false when the room was joined";
  EXPECT_FALSE(*net::Get<bool>(*racing));
}

TEST_F(ChatAndStartTest, StartGameTakesEveryPhoneToTheOnlineRaceWithThePlayerCount) {
  for (int players : {2, 3, 4}) {
    SCOPED_TRACE(players);
    phones_.clear();
    auto ps = Gather(players);
    std::vector<std::shared_ptr<ads::BannerView>> banners;
    for (Phone* p : ps) {
      // Zero is written first so that the later check can tell "left alone" from "set to 1", which
      // is what starting alone does.
      p->world->prefs().SetInt("ai", 0);
      banners.push_back(p->world->Find("Ads")->GetComponent<frontend::ad>()->bannerView);
      ToggleReady(*p);
    }
    // The ready states of the other phones reach Ann over the network, so her start button has to
    // be waited for. Alone in a room, it shows straight after the click.
    ASSERT_TRUE(PumpUntil([&] { return ps[0]->StartShown(); }));
    ps[0]->Press("InsideRoomPanel/StartGameButton");
    ASSERT_TRUE(PumpUntil([&] {
      for (Phone* p : ps)
        if (p->world->sceneBuildIndex() != 1) return false;
      return true;
    }));
    for (std::size_t k = 0; k < ps.size(); ++k) {
      Phone& p = *ps[k];
      EXPECT_EQ(p.world->sceneName(), "OnlineRace");
      EXPECT_EQ(p.world->prefs().GetInt("wjsl"), players);
      EXPECT_EQ(p.world->prefs().GetInt("ai"), 0) << "left as it was";
      const auto self = p.client().LocalPlayer();
      const net::Value* racing = net::Find(self->customProperties, "PlayerLoadedLevel");
      ASSERT_NE(racing, nullptr);
      EXPECT_TRUE(*net::Get<bool>(*racing));
      ASSERT_TRUE(banners[k]);
      EXPECT_TRUE(banners[k]->destroyed()) << "the banner goes before the race";
    }
    for (Phone* p : ps) {
      // Every round creates "Alpha" again on the same relay. The phones leave, disconnect and get
      // a few frames to send that before the next round's clear() destroys them.
      p->client().LeaveRoom(false);
      p->client().Disconnect();
    }
    Settle(5);
  }
}

TEST_F(ChatAndStartTest, AStartCommandFromAnyoneButTheMasterIsRefused) {
  auto ps = Gather(3);
  Phone &a = *ps[0], &b = *ps[1], &c = *ps[2];
  SendRaw(b, "ad1", {});
  Say(b, "after");
  b.Press("InsideRoomPanel/Chat/SendButton");
  // Bob's line left after his command on the same ordered channel: once it is in, so was that.
  ASSERT_TRUE(PumpUntil([&] {
    for (Phone* p : ps)
      if (p->ChatLog() != "\n  Bob: after") return false;
    return true;
  }));
  // These extra frames give a scene load time to show itself, had the command been obeyed, before
  // the menu scene is checked.
  Settle(5);
  for (Phone* p : ps) {
    EXPECT_EQ(p->world->sceneName(), "DemoScene 3");
    EXPECT_EQ(p->world->prefs().GetInt("wjsl"), 0);
    EXPECT_TRUE(p->world->log().Contains("dropped a start command from actor 2"));
  }
  // The master's command still works.
  a.rpc().ad();
  // The master's start moves all three phones to position 1, so what was refused above was the
  // sender and not the command itself.
  ASSERT_TRUE(PumpUntil([&] {
    return a.world->sceneBuildIndex() == 1 && b.world->sceneBuildIndex() == 1 && c.world->sceneBuildIndex() == 1;
  }));
}

}  // namespace
}  // namespace moto::online::test
