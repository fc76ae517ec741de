// moto-server as its own process: settings from a file, flags over them, one log line per
// connection and room, and a clean stop on SIGTERM and SIGINT.

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

#include "support/test_content.h"
#include "tests/platform/net/net_test_support.h"

namespace moto::net::nettest {
namespace {

// Runs the server binary as a child process and judges it from outside, by its exit status, its
// log and what a phone in this process sees of it. Launch forks and sends the child's stderr to a
// log file, and the returned Program holds the pid to signal and reap. Two tests connect a phone,
// signal the server and check its goodbye; the other two expect it to refuse its settings or
// options and exit by itself. Tests check the log after the wait, when the child can write no
// more.
struct Program {
  pid_t pid = -1;
  std::string logFile;
  int Wait() {
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  /// The exit status, or -1 when the program was still running after `ms` and had to be stopped.
  int WaitAtMost(int ms) {
    // Polls every 10 ms without blocking, so 5000 allows about 500 looks. A child that died of a
    // signal also gives -1, as it has no exit status of its own.
    for (int waited = 0; waited < ms; waited += 10) {
      int status = 0;
      if (waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      usleep(10000);
    }
    // Still running, so it is stopped and then reaped by Wait; without that it would outlive the
    // test and keep its port.
    kill(pid, SIGTERM);
    Wait();
    return -1;
  }
  // Reads the file afresh on each call, so it also serves failure messages while the server still
  // runs. A file that can't be opened reads as an empty string.
  std::string Log() const {
    std::ifstream in(logFile);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
};

Program Launch(const std::vector<std::string>& args, const std::string& logFile) {
  Program p;
  p.logFile = logFile;
  p.pid = fork();
  if (p.pid == 0) {
    // Only the child reaches this branch. Mode "w" empties the file, so a second launch on the
    // same path can't pass on the first one's lines.
    FILE* f = std::freopen(logFile.c_str(), "w", stderr);
    (void)f;
    // execv wants mutable char pointers ended by a null, hence the local copies of the path and
    // arguments. The copied strings must not move or change once their pointers are in argv.
    std::vector<char*> argv;
    std::string exe = MOTO_SERVER_PATH;
    argv.push_back(exe.data());
    std::vector<std::string> copy = args;
    for (auto& a : copy) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(exe.c_str(), argv.data());
    // Reached only if execv failed. _exit skips the exit handlers and buffered output inherited
    // from the test process, and 127 can't be mistaken for the 0 or 2 the tests look for.
    _exit(127);
  }
  return p;
}

std::uint16_t FreePort() {
  // Let a short-lived relay pick a free port, then hand it to the program.
  LocalRelay probe{FastSettings()};
  // The number is read before the probe is destroyed, and its destruction on return gives the port
  // up for the server to bind.
  return probe.port();
}

TEST(ServerProgram, ServesWithItsSettingsFileAndStopsCleanlyOnSignals) {
  test::TempDir dir;
  const std::string config = (dir.path() / "server.json").string();
  const std::uint16_t port = FreePort();
  // The temporary stream closes at the end of this statement, so the file is complete before the
  // server is launched.
  std::ofstream(config) << R"({"appIds": ["from-file"], "port": 1, "limits": {"maxPlayersPerRoom": 2}})";
  for (int sig : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(sig);
    Program server = Launch({"--config", config, "--port", std::to_string(port), "--app-id", kAppId},
                            (dir.path() / "log.txt").string());
    Phone a{"Ann"};
    ConnectSettings c;
    c.appId = kAppId;  // accepted from the flag, beside the file's
    c.fixedRegion = "eu";
    c.serverAddress = "127.0.0.1:" + std::to_string(port);  // the flag overrides the file's port
    bool connected = false;
    // Launch returns right after the fork, when the server may not be listening yet, so the phone
    // tries up to 20 times, dropping the last attempt before each new one.
    for (int attempt = 0; attempt < 20 && !connected; ++attempt) {
      a.session.Abandon();
      a.session.Connect(c);
      connected = PumpUntil({&a}, [&] { return a.session.isConnectedAndReady(); }, 250);
    }
    ASSERT_TRUE(connected) << server.Log();
    // Asks for 4 players where the settings file allows 2, so the room has to come back with 2.
    a.session.CreateRoom(CreateRoom{"r", 4, 0, true, true});
    ASSERT_TRUE(PumpUntil({&a}, [&] { return a.session.inRoom(); }));
    EXPECT_EQ(a.session.room().maxPlayers, 2) << "the file's limit holds";
    // The phone is still in its room here, so the stop is tested with a live connection.
    kill(server.pid, sig);
    // A process killed by the signal's default action would give -1; 0 shows that the server
    // caught it and exited normally.
    EXPECT_EQ(server.Wait(), 0);
    const std::string log = server.Log();
    EXPECT_NE(log.find("connection from 127.0.0.1"), std::string::npos) << log;
    EXPECT_NE(log.find("room created \"r\""), std::string::npos) << log;
    EXPECT_NE(log.find(sig == SIGINT ? "stopping on SIGINT" : "stopping on SIGTERM"), std::string::npos) << log;
    // The result is dropped on purpose: the check below reports the state the phone was left in.
    PumpUntil({&a}, [&] { return a.session.state() == ClientState::Disconnected; }, 1000);
    EXPECT_EQ(a.session.stateName(), "Disconnected") << "the server said goodbye";
  }
}

/// The shipped game's application identifier, as the phones read it.
std::string ShippedAppId() {
  // If the file can't be read, the searches all miss and the result is an empty string, which the
  // caller's length check stops.
  std::ifstream in(std::string(MOTO_CONTENT_DIR) + "/settings/online.json");
  const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  const auto key = text.find("\"applicationId\"");
  // The value lies between the first two quotes after the key's colon: for "applicationId": "ab",
  // open is the quote before a and the length is close - open - 1 = 2.
  const auto open = text.find('"', text.find(':', key) + 1);
  return text.substr(open + 1, text.find('"', open + 1) - open - 1);
}

TEST(ServerProgram, ServesTheShippedGameOutOfTheBoxAndTellsARefusedPhoneWhy) {
  const std::string shipped = ShippedAppId();
  ASSERT_EQ(shipped.size(), 36u);
  test::TempDir dir;
  const std::string empty = (dir.path() / "none.json").string();
  std::ofstream(empty) << R"({"appIds": []})";
  struct Case {
    std::vector<std::string> flags;
    std::string appId;
    bool served;
    const char* startLine;
  } cases[] = {
      {{}, shipped, true, "settings from "},
      {{}, "another-game", false, "settings from "},
      {{"--config", empty}, shipped, false, "no application identifiers are accepted"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.appId + (k.flags.empty() ? " / shipped settings" : " / empty settings"));
    const std::uint16_t port = FreePort();
    std::vector<std::string> args = k.flags;
    for (const char* a : {"--bind", "127.0.0.1", "--port"}) args.emplace_back(a);
    args.push_back(std::to_string(port));
    Program server = Launch(args, (dir.path() / "log.txt").string());
    Phone a{"Ann"};
    ConnectSettings c;
    c.appId = k.appId;
    c.fixedRegion = "eu";
    c.serverAddress = "127.0.0.1:" + std::to_string(port);
    bool answered = false;
    for (int attempt = 0; attempt < 20 && !answered; ++attempt) {
      a.session.Abandon();
      a.session.Connect(c);
      // A refusal counts as an answer too; waiting for readiness alone would use up every attempt
      // in the refused cases.
      answered = PumpUntil({&a}, [&] { return a.session.isConnectedAndReady() || !a.session.lastRefusal().empty(); }, 250);
    }
    ASSERT_TRUE(answered) << server.Log();
    if (k.served) {
      EXPECT_TRUE(a.session.isConnectedAndReady());
    } else {
      // The cause is read only once the phone has reached Disconnected.
      ASSERT_TRUE(PumpUntil({&a}, [&] { return a.session.state() == ClientState::Disconnected; }, 2000));
      EXPECT_NE(a.session.disconnectCause().find("refused by the server"), std::string::npos) << a.session.disconnectCause();
      EXPECT_NE(a.session.disconnectCause().find("\"" + k.appId + "\""), std::string::npos) << a.session.disconnectCause();
      // The phone's recorded event must carry the same text as lastRefusal, so the player is told
      // the server's reason.
      EXPECT_TRUE(a.rec.Saw("Disconnected " + a.session.lastRefusal()));
    }
    kill(server.pid, SIGTERM);
    EXPECT_EQ(server.Wait(), 0);
    EXPECT_NE(server.Log().find(k.startLine), std::string::npos) << server.Log();
  }
}

TEST(ServerProgram, ABadSettingsFileNamesTheFileAndField) {
  // Nothing an operator got wrong is taken silently: not a default in place of a misspelt key,
  // nor a number wrapped to fit (70000 read into a port is 4464).
  struct Case {
    std::string text;
    const char* says;
  };
  // Each row pairs a settings text with a part of the message it must produce. The last two test
  // limits on the whole file: 100000 nested lists against 64 levels, and 2 MB of text against 1024
  // KB.
  const Case cases[] = {
      {R"({"limits": {"maxPlayersPerRoom": "four"}})", R"(bad.json limits: field "maxPlayersPerRoom")"},
      {R"({"port": 70000})", R"(bad.json: field "port" must be 0 to 65535, not 70000)"},
      {R"({"port": -1})", R"(field "port" must be 0 to 65535, not -1)"},
      {R"({"port": true})", R"(field "port" must be a whole number, not boolean true)"},
      {R"({"port": 5055.5})", R"(field "port" must be a whole number)"},
      {R"({"limits": {"maxNickNameBytes": -1}})", R"(limits: field "maxNickNameBytes" must be at least 0, not -1)"},
      {R"({"limits": {"messagesPerSecond": 0}})", R"(limits: field "messagesPerSecond" must be)"},
      {R"({"limits": {"maxConnections": 5000}})", R"(limits: field "maxConnections" must be 1 to 4095)"},
      {R"({"peerTimeoutMinMs": 9000, "peerTimeoutMaxMs": 100})", R"(field "peerTimeoutMaxMs" must be at least)"},
      {R"({"prot": 5056})", R"(bad.json: field "prot" is not a setting)"},
      {R"({"limits": {"maxRoom": 5}})", R"(bad.json limits: field "maxRoom" is not a setting)"},
      {R"({"port": 5056, "port": 5057})", R"(bad.json: field "port" is given twice)"},
      {R"({"appIds": ["a", 7]})", R"(field "appIds" must be a list of text, but holds number 7)"},
      {R"({"appIds": ["a", ""]})", R"(bad.json: field "appIds" holds an empty identifier, which would serve every phone)"},
      {R"({"limits": [4]})", R"(field "limits" must be an object)"},
      // Read whole, this one crashed the server: walking it ran the stack out.
      {R"({"appIds": )" + std::string(100000, '[') + std::string(100000, ']') + "}",
       "bad.json: nested deeper than 64 levels"},
      {R"({"bind": ")" + std::string(2 << 20, 'a') + R"("})", "bad.json: larger than 1024 KB: not a settings file"},
  };
  test::TempDir dir;
  const std::string config = (dir.path() / "bad.json").string();
  for (const Case& c : cases) {
    // Cut to 80 characters because the last two texts would flood a failure report.
    SCOPED_TRACE(c.text.substr(0, 80));
    std::ofstream(config) << c.text;
    // The flag gives a valid port, yet a bad "port" in the file must still be refused: an override
    // doesn't excuse the file.
    Program server = Launch({"--config", config, "--port", "0"}, (dir.path() / "log.txt").string());
    // A server that accepted the file would run on, so the wait is bounded; 2 also tells a refusal
    // from the 127 of a failed launch.
    EXPECT_EQ(server.WaitAtMost(5000), 2);
    const std::string log = server.Log();
    EXPECT_NE(log.find(c.says), std::string::npos) << log;
  }
}

TEST(ServerProgram, AnEmptyOptionIsRefusedRatherThanTakenForOneLeftOut) {
  // `--app-id "$APP_ID"` with the variable unset must not serve every phone that names no
  // identifier, nor `--bind "$ADDRESS"` fall back to loopback without a word.
  test::TempDir dir;
  for (const char* option : {"--bind", "--app-id", "--cluster", "--advertise"}) {
    SCOPED_TRACE(option);
    // The empty string is passed as an argument of its own, just as a shell passes a quoted
    // variable that is unset.
    Program server = Launch({option, "", "--port", "0"}, (dir.path() / "log.txt").string());
    EXPECT_NE(server.WaitAtMost(5000), 0);
    const std::string log = server.Log();
    EXPECT_NE(log.find(std::string(option) + ": an empty value sets nothing"), std::string::npos) << log;
  }
}

}  // namespace
}  // namespace moto::net::nettest
