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

// A child process and the file that receives its error output. Wait blocks until the child ends
// and may be called once per launch. It gives -1 when a signal killed the process, so a 0 proves
// that the program handled the signal and exited by itself.
struct Program {
  pid_t pid = -1;
  std::string logFile;
  int Wait() {
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  std::string Log() const {
    std::ifstream in(logFile);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
};

// Forks and runs the server with its error output sent to logFile. Opening with "w" empties the
// file, so the second run in a test cannot find lines from the first.
Program Launch(const std::vector<std::string>& args, const std::string& logFile) {
  Program p;
  p.logFile = logFile;
  p.pid = fork();
  if (p.pid == 0) {
    FILE* f = std::freopen(logFile.c_str(), "w", stderr);
    (void)f;
    std::vector<char*> argv;
    std::string exe = MOTO_SERVER_PATH;
    argv.push_back(exe.data());
    std::vector<std::string> copy = args;
    // The arguments are copied because execv takes pointers to non-const characters; the list has
    // to end with a null pointer.
    for (auto& a : copy) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(exe.c_str(), argv.data());
    // Reached only when execv fails. _exit skips the exit handlers and buffers inherited from the
    // test process, and Wait then reports 127.
    _exit(127);
  }
  return p;
}

std::uint16_t FreePort() {
  // Let a short-lived relay pick a free port, then hand it to the program.
  LocalRelay probe{FastSettings()};
  return probe.port();
}

TEST(ServerProgram, ServesWithItsSettingsFileAndStopsCleanlyOnSignals) {
  test::TempDir dir;
  const std::string config = (dir.path() / "server.json").string();
  const std::uint16_t port = FreePort();
  // The temporary stream closes at the end of the statement, so the file is complete before the
  // server starts.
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
    // The new process needs time before it listens, so connecting is tried up to 20 times, each
    // after dropping the previous attempt.
    for (int attempt = 0; attempt < 20 && !connected; ++attempt) {
      a.session.Abandon();
      a.session.Connect(c);
      connected = PumpUntil({&a}, [&] { return a.session.isConnectedAndReady(); }, 250);
    }
    ASSERT_TRUE(connected) << server.Log();
    // Asks for 4 places and gets 2, the smaller limit from the file.
    a.session.CreateRoom(CreateRoom{"r", 4, 0, true, true});
    ASSERT_TRUE(PumpUntil({&a}, [&] { return a.session.inRoom(); }));
    EXPECT_EQ(a.session.room().maxPlayers, 2) << "the file's limit holds";
    kill(server.pid, sig);
    EXPECT_EQ(server.Wait(), 0);
    const std::string log = server.Log();
    EXPECT_NE(log.find("connection from 127.0.0.1"), std::string::npos) << log;
    EXPECT_NE(log.find("room created \"r\""), std::string::npos) << log;
    EXPECT_NE(log.find(sig == SIGINT ? "stopping on SIGINT" : "stopping on SIGTERM"), std::string::npos) << log;
    // The goodbye may still be waiting on the phone's side after the server has exited, so it is
    // pumped in here.
    PumpUntil({&a}, [&] { return a.session.state() == ClientState::Disconnected; }, 1000);
    EXPECT_EQ(a.session.stateName(), "Disconnected") << "the server said goodbye";
  }
}

TEST(ServerProgram, ABadSettingsFileNamesTheFileAndField) {
  test::TempDir dir;
  const std::string config = (dir.path() / "bad.json").string();
  std::ofstream(config) << R"({"limits": {"maxPlayersPerRoom": "four"}})";
  Program server = Launch({"--config", config}, (dir.path() / "log.txt").string());
  // Waiting for the exit first also ensures that the log is complete when it is read.
  EXPECT_EQ(server.Wait(), 2);
  const std::string log = server.Log();
  EXPECT_NE(log.find("bad.json limits: field \"maxPlayersPerRoom\""), std::string::npos) << log;
}

}  // namespace
}  // namespace moto::net::nettest
