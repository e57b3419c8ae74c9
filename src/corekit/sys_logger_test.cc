/*
 * Tests which messages the logger passes on, with what depth, level and sender, and how the
 * default output writes a line. The fixture swaps the process-wide output for one that records and
 * puts the previous one back afterwards. The last test uses no fixture, so its messages go to the
 * default output.
 */
#include "corekit/sys_logger.h"

#include <gtest/gtest.h>

#include <regex>
#include <vector>

namespace corekit {
namespace {

struct Record {
  int64_t depth;
  LogLevel level;
  std::string sender, text;
};

// Captures the log output for the test's scope.
class SysLoggerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    previous_ = ConfigLogOutputFunc(
        [this](int64_t depth, LogLevel level, std::string_view sender, std::string_view text) {
          // The views are copied because they own no characters and the records are read after the
          // logging call has returned.
          records_.push_back({depth, level, std::string(sender), std::string(text)});
        });
  }
  void TearDown() override { ConfigLogOutputFunc(previous_); }

  std::vector<Record> records_;
  LogOutputFn previous_;
};

TEST_F(SysLoggerTest, DropsLevelsBelowShowLvl) {
  SysLogger log("plug-1", 2, 3);
  log.LogPrintf(1, "dropped %d", 1);
  log.LogPrintf(2, "kept %d %s", 2, "x");
  // Lowering the threshold to -1 lets a negative level through.
  log.SetShowLvl(-1);
  Logger& as_logger = log;
  as_logger.LogPrintf(-1, "kept %v", true);
  ASSERT_EQ(records_.size(), 2u);
  EXPECT_EQ(records_[0].depth, 3);
  EXPECT_EQ(records_[0].level, 2);
  EXPECT_EQ(records_[0].sender, "plug-1");
  EXPECT_EQ(records_[0].text, "kept 2 x");
  EXPECT_EQ(records_[1].text, "kept true");
}

TEST_F(SysLoggerTest, PackageLogPrintf) {
  LogPrintf("n=%d", 5);
  ASSERT_EQ(records_.size(), 1u);
  EXPECT_EQ(records_[0].depth, 2);
  EXPECT_EQ(records_[0].level, 0);
  EXPECT_EQ(records_[0].sender, "");
  EXPECT_EQ(records_[0].text, "n=5");
}

TEST(SysLoggerDefault, WritesOneStampedLineToStandardError) {
  testing::internal::CaptureStderr();
  LogPrintf("hello %s", "world");
  LogPrintf("two\n");
  std::string err = testing::internal::GetCapturedStderr();
  const std::string stamp = "[0-9]{4}/[0-9]{2}/[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2} ";
  // regex_match must cover the whole output, so a second line end added after "two\n" would fail.
  EXPECT_TRUE(std::regex_match(err, std::regex(stamp + "hello world\n" + stamp + "two\n"))) << err;
}

}  // namespace
}  // namespace corekit
