#include "hux/goutils/utils/log_writer_console.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <thread>

#include "hux/goutils/utils/logger_safe.h"

namespace utils {
namespace {

TEST(LoggerConsoleWriter, LinesInOrderAfterTheFilter) {
  auto logger = NewSafeLogger(0);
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

// Standard output that nobody reads for a while (a full pipe): the lines
// wait instead of being lost.
TEST(LoggerConsoleWriter, ABurstBehindASlowOutputLosesNoLine) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  int saved = ::dup(STDOUT_FILENO);
  ::dup2(fds[1], STDOUT_FILENO);
  std::string got;
  std::thread reader([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    char buf[65536];
    for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;) got.append(buf, static_cast<size_t>(n));
  });
  auto console = NewLoggerConsoleWriter();
  console->SetMsgFormat("%M\n");
  std::string want;
  for (int i = 0; i < 30000; i++) {
    auto rec = std::make_shared<LogRecord>();
    rec->Msg = std::to_string(i);
    console->LogWrite(rec);
    want += rec->Msg + "\n";
  }
  console->Close();
  ::dup2(saved, STDOUT_FILENO);
  ::close(saved);
  ::close(fds[1]);
  reader.join();
  ::close(fds[0]);
  EXPECT_TRUE(got == want) << got.size() << " of " << want.size() << " bytes";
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
