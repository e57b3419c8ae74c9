#include "hux/goutils/utils/default_workers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "hux/goutils/utils/runtime_testing.h"

namespace utils {
namespace {

// The default instance is made once per process: each case runs in a
// fresh process of its own.
class DefaultWorkersTest : public ::testing::Test {
 protected:
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(DefaultWorkersTest, HostSettingsWinWhenTheyComeFirst) {
  EXPECT_EXIT(
      {
        bool ok = CheckInitialDefaultWorkers(2, 2, 32, 8192);
        ok = ok && !CheckInitialDefaultWorkers(1, 20, 128, 8192);  // changes nothing
        const auto& w = DefaultWorkers();
        ok = ok && w->GetWorkType() == 2 && w->GetChannelMaxQueueSize() == 8192 && !w->IsTerminated();
        ok = ok && w->PostTaskFuncAndWait(std::string("k"), kEventuallyDuration, [] {}).first;
        std::exit(ok ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST_F(DefaultWorkersTest, EarlierUseMakesAStartedType1InstanceAndTheHostIsIgnored) {
  EXPECT_EXIT(
      {
        const auto& w = DefaultWorkers();
        bool ok = w->GetWorkType() == 1 && w->StatusSimpleString().find("workers[1]:0 (20->128)") != std::string::npos;
        ok = ok && !CheckInitialDefaultWorkers(2, 2, 32, 8192) && &DefaultWorkers() == &w;
        ok = ok && w->PostTaskFuncAndWait(int64_t{1}, kEventuallyDuration, [] {}).first;
        std::exit(ok ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST_F(DefaultWorkersTest, RacingFirstUsersAllGetTheInstanceConfiguredAndStarted) {
  EXPECT_EXIT(
      {
        std::atomic<int> bad{0};
        std::vector<std::thread> users;
        for (int i = 0; i < 8; i++) {
          users.emplace_back([&] {
            const auto& w = DefaultWorkers();
            if (w->GetWorkType() != 1 || w->GetChannelMaxQueueSize() != 8192 ||
                w->StatusSimpleString().find("(20->128)") == std::string::npos) {
              bad++;
            }
          });
        }
        for (auto& t : users) t.join();
        std::exit(bad == 0 ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace utils
