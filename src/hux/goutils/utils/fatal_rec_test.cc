/*
 * Checks the redirection by comparing file identities, and the terminate handler by letting a
 * child process die. The tests change process-wide state, namely standard error and the dump
 * directory, so the first one puts both back before it ends.
 */
#include "hux/goutils/utils/fatal_rec.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <stdexcept>
#include <thread>

#include "corekit/catch_panic.h"
#include "corekit/clock.h"
#include "corekit/files.h"
#include "corekit/files_testing.h"
#include "corekit/format.h"
#include "hux/goutils/utils/panic_handler.h"

namespace utils {
namespace {

// Compares device and inode, which identify a file whatever path or descriptor leads to it.
bool StderrIs(const std::string& path) {
  struct stat a {}, b {};
  return ::fstat(STDERR_FILENO, &a) == 0 && ::stat(path.c_str(), &b) == 0 && a.st_dev == b.st_dev &&
         a.st_ino == b.st_ino;
}

struct stat StderrStat() {
  struct stat s {};
  ::fstat(STDERR_FILENO, &s);
  return s;
}

TEST(FatalRec, RedirectsStandardErrorUntilDeferred) {
  corekit::TempDir tmp;
  std::string savedDir = DumpDirectory();
  SetDumpDirectory(tmp / "log/");
  struct stat before = StderrStat();
  {
    // The fixed date is needed only while SetFatalRec builds the file name, so the clock's scope
    // ends right after it.
    corekit::ScopedTestClock clock(corekit::Time::Date(2024, 11, 3, 12, 0, 0, 0, corekit::Zone::Local()));
    ASSERT_FALSE(SetFatalRec(""));
  }
  std::string program = corekit::ExtractFileNameWithOutPathAndExt(corekit::ProcessArgs()[0]);
  std::string file =
      tmp / corekit::Sprintf("log/%s-%d-20241103-fatal-dump.log", program, static_cast<int64_t>(getpid()));
  EXPECT_TRUE(StderrIs(file));
  std::fputs("fatal report\n", stderr);
  std::fflush(stderr);
  // The second call is refused before it opens anything, which is why other.log must not exist.
  EXPECT_EQ(SetFatalRec(tmp / "other.log").Error(), "已经开启！");
  EXPECT_FALSE(corekit::FileIsExists(tmp / "other.log"));

  DeferFatalRec();
  struct stat after = StderrStat();
  // Same inode and device as before the record: standard error is back at its first target.
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(after.st_dev, before.st_dev);
  EXPECT_EQ(corekit::ReadFile(file).first, "fatal report\n");
  DeferFatalRec();  // nothing on

  // A named file after a restart of the record; an unopenable one fails.
  ASSERT_FALSE(SetFatalRec(tmp / "named.log"));
  EXPECT_TRUE(StderrIs(tmp / "named.log"));
  DeferFatalRec();
  EXPECT_EQ(SetFatalRec(tmp / "no/such/dir.log").Error(), "open " + tmp / "no/such/dir.log" + ": No such file or directory");
  // A failed open happens before the redirect, so standard error is left as it was.
  EXPECT_EQ(StderrStat().st_ino, before.st_ino);
  SetDumpDirectory(savedDir);
}

// With the catch switch off, a failure escaping a thread ends the process;
// the record then holds the failure and the stack of its throw.
TEST(FatalRecDeathTest, AnUncaughtFailureLeavesItsStackInTheRecord) {
  GTEST_FLAG_SET(death_test_style, "fast");  // the child writes where this process reads
  corekit::TempDir tmp;
  const std::string file = tmp / "fatal.log";
  // The statement runs in a forked child, so its redirect and its abort do not touch this process;
  // only the file at the shared path remains to be read. The empty pattern accepts whatever the
  // child prints.
  EXPECT_EXIT(
      {
        SetFatalRec(file);
        corekit::SetCatchPanicEnabled(false);
        std::thread([] { CallWithPanicHandler([] { throw std::runtime_error("boom"); }); }).join();
      },
      ::testing::KilledBySignal(SIGABRT), "");
  const std::string text = corekit::ReadFile(file).first;
  // Frame 0 directly after the heading shows that the stack was written together with the
  // failure's text.
  EXPECT_NE(text.find("未捕捉的异常: boom\n异常堆栈信息:\n#0 "), std::string::npos) << text;
  EXPECT_NE(text.find("#5 "), std::string::npos) << "the frames down to the thread's start: " << text;
  // This text comes from the previous terminate handler, which OnTerminate calls after its own
  // report.
  EXPECT_NE(text.find("terminate called after throwing an instance of 'std::runtime_error'"), std::string::npos)
      << "the runtime's own report follows: " << text;
}

}  // namespace
}  // namespace utils
