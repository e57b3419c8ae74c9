#include "hux/goutils/utils/log_writer_console.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include "hux/goutils/utils/logger_safe.h"
#include "hux/goutils/utils/runtime_testing.h"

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
  // Full within a page: small writes do not share a page they do not fit in.
  const int full = ::fcntl(fds[1], F_GETPIPE_SZ) - 4096;
  std::string got;
  std::atomic<size_t> received{0};
  bool filled = false;  // no test macro on this thread: its output would go into the pipe
  std::thread reader([&] {
    // Reads only once the pipe is full and the writer has to wait.
    filled = Eventually([&] {
      int queued = 0;
      return ::ioctl(fds[0], FIONREAD, &queued) == 0 && queued >= full;
    });
    char buf[65536];
    for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;) {
      got.append(buf, static_cast<size_t>(n));
      received.fetch_add(static_cast<size_t>(n));
    }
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
  // Close waits for the queue only so long; the rest still goes out after
  // it, and must reach the pipe, not the restored output.
  const bool drained = Eventually([&] { return received.load() >= want.size(); });
  ::dup2(saved, STDOUT_FILENO);
  ::close(saved);
  ::close(fds[1]);
  reader.join();
  ::close(fds[0]);
  EXPECT_TRUE(filled);
  EXPECT_TRUE(drained);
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
