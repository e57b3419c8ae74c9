#include "hux/plg/plgutils/app_ctrl.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <regex>

#include "hux/goutils/utils/default_workers.h"
#include "hux/goutils/utils/logger_testing.h"
#include "hux/goutils/utils/multi_group_task_rec.h"
#include "hux/plg/plgbase/plg_testing.h"
#include "hux/plg/plgutils/plug_testing.h"
#include "hux/plg/plgutils/register.h"

namespace plgutils {
namespace {

// The default workers' (min, max) from their status line.
std::pair<int, int> WorkerLimits() {
  std::smatch m;
  const std::string status = utils::DefaultWorkers()->StatusSimpleString();
  if (!std::regex_search(status, m, std::regex(R"(workers\[1\]:\d+ \((\d+)->(\d+)\))"))) return {-1, -1};
  return {std::stoi(m[1]), std::stoi(m[2])};
}

class AppCtrlTest : public plgbase::testing::RegistryTest {
 protected:
  void SetUp() override {
    RegistryTest::SetUp();
    Register();
    // Limits show in the status line of the polling kinds only.
    utils::CheckInitialDefaultWorkers(1, 20, 128, 8192);
    ASSERT_EQ(utils::DefaultWorkers()->GetWorkType(), 1);
    limits = WorkerLimits();
  }
  void TearDown() override {
    utils::DebugMode().store(0);
    utils::DefaultWorkers()->ConfigMinWork(limits.first).ConfigMaxWork(limits.second);
    RegistryTest::TearDown();
  }
  bool Logged(const std::string& line) {
    auto lines = log.logger->Lines();
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  }
  std::pair<int, int> limits;
  utils::testing::ScopedCaptureLogger log;
};

TEST_F(AppCtrlTest, EachSettingChangesOnlyWhenPresentAndOutlivesThePlugin) {
  struct Case {
    const char* conf;
    int64_t debug;
    int min, max;  // -1: as before
    std::vector<std::string> logs;
  } cases[] = {
      {R"({"debug-mode":1})", 1, -1, -1, {"ac1|4|debug-mode:1"}},
      {R"({"workers":{"work-min-n":4}})", 0, 4, -1, {"ac1|4|work-min-n:4"}},
      {R"({"workers":{"work-max-n":60,"work-min-n":3}})", 0, 3, 60, {"ac1|4|work-max-n:60", "ac1|4|work-min-n:3"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.conf);
    utils::DebugMode().store(0);
    utils::DefaultWorkers()->ConfigMinWork(limits.first).ConfigMaxWork(limits.second);
    log.logger->Clear();
    auto res = plgbase::PlgCheckReloadFromJSONStr(std::string(R"({"id":"ac1","type":"utils.app.ctrl","conf":)") +
                                                  c.conf + "}");
    ASSERT_FALSE(res.err);
    plgbase::PlgLoadCloseConfEx("ac1", 1);
    ASSERT_FALSE(plgbase::FindPlug("ac1"));
    EXPECT_EQ(utils::DebugMode().load(), c.debug);
    EXPECT_EQ(WorkerLimits(), std::make_pair(c.min < 0 ? limits.first : c.min, c.max < 0 ? limits.second : c.max));
    for (const auto& line : c.logs) EXPECT_TRUE(Logged(line)) << line;
  }
}

TEST_F(AppCtrlTest, ConfigurationNoticeNeedsAValueTree) {
  PlgAppCtrl ctrl;
  EXPECT_EQ(ctrl.OnObjectNotify({}, 2, std::string(R"({"debug-mode":1})")).second.Error(), "非法的JSON配置");
  EXPECT_FALSE(ctrl.OnObjectNotify({}, 2, testing::Tree(R"({"debug-mode":1})")).second);
  EXPECT_EQ(utils::DebugMode().load(), 1);
  EXPECT_FALSE(ctrl.OnObjectNotify({}, 1, {}).second);
  EXPECT_EQ(utils::DebugMode().load(), 1);
}

}  // namespace
}  // namespace plgutils
