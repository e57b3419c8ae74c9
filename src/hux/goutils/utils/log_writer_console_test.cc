#include "hux/goutils/utils/log_writer_console.h"

#include <gtest/gtest.h>

#include "hux/goutils/utils/logger_safe.h"

namespace utils {
namespace {

TEST(LoggerConsoleWriter, LinesInOrderAfterTheFilter) {
  auto logger = NewSafeLogger(1024);
  auto console = NewLoggerConsoleWriter();
  console->SetMsgFormat("%L %M|").SetLvlFilter(LogLevelInfo, LogOpAtMost);
  logger->AddWriter(console);
  testing::internal::CaptureStdout();
  std::string want;
  for (int i = 0; i < 200; i++) {
    logger->Infof("i%d", i);
    want += "INFO i" + std::to_string(i) + "|";
  }
  logger->Warn("filtered out");
  logger->Debug("low");
  want += "DEBG low|";
  logger->Close();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), want);
}

TEST(LoggerConsoleWriter, DefaultFormat) {
  auto logger = NewSafeLogger(16);
  logger->AddWriter(NewLoggerConsoleWriter());
  testing::internal::CaptureStdout();
  logger->Info("ready");
  logger->Close();
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_TRUE(out.starts_with("[")) << out;
  EXPECT_TRUE(out.ends_with("] [INFO] ready (utils::{anonymous}::LoggerConsoleWriter_DefaultFormat_Test::TestBody:" +
                            std::to_string(__LINE__ - 5) + ")\r\n"))
      << out;
}

}  // namespace
}  // namespace utils
