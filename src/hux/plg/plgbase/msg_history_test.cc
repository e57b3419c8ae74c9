#include "hux/plg/plgbase/msg_history.h"

#include <gtest/gtest.h>

#include "hux/goutils/utils/logger_testing.h"

namespace plgbase {
namespace {

TEST(MsgHistoryTest, EnsureMakesTheHistoryOnce) {
  PlgMsgHistory h;
  EXPECT_FALSE(h.Get());
  EXPECT_TRUE(h.Ensure());
  auto list = h.Get();
  EXPECT_FALSE(h.Ensure());
  EXPECT_EQ(h.Get(), list);
  h.Drop();
  EXPECT_FALSE(h.Get());
}

TEST(MsgHistoryTest, LogToHistoryKeepsTheLineAndLogsItByKind) {
  utils::testing::ScopedCaptureLogger log;
  auto list = utils::NewSyncCycleList();
  LogToHistory(*list, "p1", false, "one 100%");
  LogToHistory(*list, "p1", true, "two");
  EXPECT_EQ(log.logger->Lines(), (std::vector<std::string>{"p1|4|one 100%", "p1|5|two"}));
  ASSERT_EQ(list->Count(), 2);
  auto [ok, entry] = list->PeekFirst();
  ASSERT_TRUE(ok);
  const std::string line = std::any_cast<std::string>(entry.at(0));
  EXPECT_EQ(line.substr(0, 1), "[");
  EXPECT_EQ(line.substr(line.size() - 9), "]one 100%") << "the text is no format";
}

}  // namespace
}  // namespace plgbase
