// The server a player keeps: given once with --keep-server, it is the window's server at every
// later launch until the player forgets it or gives another.

#include <gtest/gtest.h>

#include <fstream>

#include "apps/moto/server_choice.h"
#include "platform/engine/content_error.h"
#include "support/test_content.h"

namespace moto::apps {
namespace {

TEST(ServerChoice, AKeptServerIsUsedByLaterLaunchesUntilForgotten) {
  test::TempDir dir;
  const auto prefs = dir.path() / "moto" / "prefs.json";
  struct Launch {
    const char* flag;
    bool keep;
    const char* used;
  } launches[] = {
      {"", false, ""},                                   // nothing kept: the relay inside the program
      {"10.0.0.7:5055", false, "10.0.0.7:5055"},         // for this launch only
      {"", false, ""},
      {"10.0.0.7:5055", true, "10.0.0.7:5055"},          // kept
      {"", false, "10.0.0.7:5055"},
      {"127.0.0.1:5056", false, "127.0.0.1:5056"},       // another for one launch; the kept one stays
      {"", false, "10.0.0.7:5055"},
      {"", true, ""},                                    // forgotten
      {"", false, ""},
  };
  int n = 0;
  for (const Launch& l : launches) {
    SCOPED_TRACE(++n);
    EXPECT_EQ(ChooseServer(prefs, l.flag, l.keep), l.used);
  }
  EXPECT_EQ(KeptServerFile(prefs), dir.path() / "moto" / "server.json");
}

TEST(ServerChoice, ABadKeptFileNamesTheFileAndKey) {
  test::TempDir dir;
  const auto prefs = dir.path() / "prefs.json";
  std::ofstream(dir.path() / "server.json") << R"({"server": 5055})";
  try {
    ChooseServer(prefs, "", false);
    FAIL() << "read";
  } catch (const ContentError& e) {
    const std::string what = e.what();
    EXPECT_NE(what.find("server.json"), std::string::npos) << what;
    EXPECT_NE(what.find("server"), std::string::npos) << what;
  }
  EXPECT_EQ(ChooseServer(prefs, "127.0.0.1:5055", false), "127.0.0.1:5055") << "a flag does not need the file";
}

}  // namespace
}  // namespace moto::apps
