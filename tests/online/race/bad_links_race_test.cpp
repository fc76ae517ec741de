// Four phones in one process on one relay of this process, each over a link that loses, delays
// and reorders what it carries both ways, gathered through the lobby and raced to a result. The
// links are slow in wall time: the test runs in a binary of its own, which CTest gives the
// processors of four phones and a relay, so the suite's other tests do not starve it.

#include <gtest/gtest.h>

#include "apps/moto/online_job.h"
#include "platform/net/network_client.h"

namespace moto::apps {
namespace {

TEST(OnlineRace, FourPhonesOnBadLinksStayConnectedAndEachReachesAResult) {
  OnlineOptions options;
  options.players = 4;
  options.seed = 21;
  options.faults = {0.2, 100, 0, 0.04};  // 20 % loss, 100 ms delay, 4 % reordered, both ways
  OnlineSession s(options, game::PhoneOptions{});
  ASSERT_EQ(s.error(), "");
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(s.client(i).faults().toServer, options.faults);
    EXPECT_EQ(s.client(i).faults().toClient, options.faults);
  }
  std::string why;
  ASSERT_TRUE(s.GatherAndStart(why)) << why;
  EXPECT_TRUE(s.Race());
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i + 1);
    EXPECT_TRUE(s.client(i).inRoom()) << s.client(i).stateName();
    const OnlinePhoneReport r = s.Report(i);
    EXPECT_NE(r.result, "");
    EXPECT_NE(r.result, "Nobody Wins");
    EXPECT_EQ(r.bikeNames.size(), 4u) << "every phone still has every bike";
  }
}

}  // namespace
}  // namespace moto::apps
