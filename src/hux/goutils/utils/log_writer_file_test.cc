#include "hux/goutils/utils/log_writer_file.h"

#include <gtest/gtest.h>

#include <dirent.h>

#include "corekit/clock.h"
#include "corekit/files.h"
#include "corekit/files_testing.h"
#include "hux/goutils/utils/log_format.h"
#include "hux/goutils/utils/runtime_testing.h"

namespace utils {
namespace {

LogRecordPtr Rec(std::string type, std::string msg, LogLevel level = LogLevelInfo) {
  auto rec = std::make_shared<LogRecord>();
  rec->Level = level;
  rec->Created = corekit::Time::Date(2024, 11, 3, 17, 44, 4, 0, corekit::Zone::Fixed("CST", 8 * 3600));
  rec->Source = "a/b/pkg.F:12";
  rec->Typestr = std::move(type);
  rec->Msg = std::move(msg);
  return rec;
}

std::string Read(const std::string& path) {
  auto [data, err] = corekit::ReadFile(path);
  return err ? "<missing>" : data;
}

TEST(LoggerTypeFileWriter, OneFilePerTypeInTheDefaultFormat) {
  corekit::TempDir dir;
  auto w = NewLoggerTypeFileWriter(dir / "log/app.log");
  w->LogWrite(Rec("plugs", "one"));
  w->LogWrite(Rec("", "no type"));
  w->LogWrite(Rec("plugs", "two"));
  w->Close();
  EXPECT_EQ(Read(dir / "log/app-plugs.log"),
            "[2024-11-03 17:44:04 CST] [INFO] one (a/b/pkg.F:12)\r\n"
            "[2024-11-03 17:44:04 CST] [INFO] two (a/b/pkg.F:12)\r\n");
  EXPECT_EQ(Read(dir / "log/app.log"), "[2024-11-03 17:44:04 CST] [INFO] no type (a/b/pkg.F:12)\r\n");
}

TEST(LoggerTypeFileWriter, ABurstOfOneTypeIsWrittenWhole) {
  corekit::TempDir dir;
  auto w = NewLoggerTypeFileWriter(dir / "app.log");
  w->SetMsgFormat("%M\n").ConfigFileCacheSize(64 * 1024);
  std::string want;
  for (int i = 0; i < 20000; i++) {
    w->LogWrite(Rec("burst", std::to_string(i)));
    want += std::to_string(i) + "\n";
  }
  w->Close();
  EXPECT_TRUE(Read(dir / "app-burst.log") == want) << "every line, in order";
}

TEST(LoggerTypeFileWriter, MaxSizeClosesAndTheNextLineRotates) {
  corekit::TempDir dir;
  auto w = NewLoggerTypeFileWriter(dir / "log/app.log");
  w->SetMsgFormat("%M\n").ConfigMaxFileSize(100);
  const std::string line(59, 'x');  // 60 bytes with the line end
  w->LogWrite(Rec("plugs", line + "1"));
  w->LogWrite(Rec("plugs", line + "2"));  // 120 >= 100: closed
  w->LogWrite(Rec("plugs", line + "3"));  // reopens, rotating the full file away
  w->Close();
  EXPECT_EQ(Read(dir / "log/app-plugs.log.1"), line + "1\n" + line + "2\n");
  EXPECT_EQ(Read(dir / "log/app-plugs.log"), line + "3\n");
}

TEST(LoggerTypeFileWriter, EarlierRunsFileMovesToDotOne) {
  corekit::TempDir dir;
  corekit::ForceCreatePath(dir / "log");
  corekit::RewriteFile(dir / "log/app-plugs.log", "old run\n");
  auto w = NewLoggerTypeFileWriter(dir / "log/app.log");
  w->SetMsgFormat("%M\n");
  w->LogWrite(Rec("plugs", "new run"));
  w->Close();
  EXPECT_EQ(Read(dir / "log/app-plugs.log.1"), "old run\n");
  EXPECT_EQ(Read(dir / "log/app-plugs.log"), "new run\n");
}

TEST(LoggerTypeFileWriter, NameFormatCarriesTheDate) {
  corekit::TempDir dir;
  auto w = NewLoggerTypeFileWriter(dir / "log/%E.log");
  w->SetMsgFormat("%M\n");
  w->LogWrite(Rec("plugs", "dated"));
  w->Close();
  EXPECT_EQ(Read(dir / "log/20241103-plugs.log"), "dated\n");
}

TEST(LoggerTypeFileWriter, TypeStringCannotLeaveTheLogDirectory) {
  corekit::TempDir dir;
  auto w = NewLoggerTypeFileWriter(dir / "log/app.log");
  w->SetMsgFormat("%P\n");
  w->LogWrite(Rec("../../escape", "x"));
  w->LogWrite(Rec("a\\b", "x"));
  w->LogWrite(Rec(std::string("cut\0off", 7), "x"));
  w->Close();
  EXPECT_EQ(Read(dir / "log/app-______escape.log"), "../../escape\n");
  EXPECT_EQ(Read(dir / "log/app-a_b.log"), "a\\b\n");
  EXPECT_EQ(Read(dir / "log/app-cut_off.log"), "cut\\x00off\n");  // the line quotes it
  EXPECT_FALSE(corekit::FileIsExists(dir / "escape.log"));
  EXPECT_FALSE(corekit::FileIsExists(dir / "log/app-cut"));
  EXPECT_EQ(LogTypeFileSuffix("a..b.c"), "a__b.c");
}

TEST(LoggerTypeFileWriter, FilterAndBufferedLinesReachTheFileAtClose) {
  corekit::TempDir dir;
  auto w = NewLoggerTypeFileWriter(dir / "app.log");
  w->SetMsgFormat("%L %M\n").SetLvlFilter(LogLevelWarn, LogOpAtLeast).ConfigFileCacheSize(1 << 20);
  EXPECT_EQ(w->GetCacheSize(), 1 << 20);
  w->LogWrite(Rec("", "kept", LogLevelError));
  w->LogWrite(Rec("", "skipped", LogLevelInfo));
  w->LogWrite(Rec("", "kept too", LogLevelWarn));
  w->Close();
  EXPECT_EQ(Read(dir / "app.log"), "EROR kept\nWARN kept too\n");
}

TEST(LoggerTypeFileWriter, UnopenableFileIsReportedAndRetried) {
  corekit::TempDir dir;
  corekit::RewriteFile(dir / "blocker", "a file where a directory should be");
  auto w = NewLoggerTypeFileWriter(dir / "blocker/app.log");
  testing::internal::CaptureStderr();
  w->LogWrite(Rec("", "lost"));
  w->Close();
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("FileLogWriter(\"" + dir / "blocker/app\"): "), std::string::npos) << err;
}

int OpenDescriptors() {
  int n = 0;
  if (DIR* d = ::opendir("/proc/self/fd")) {
    while (::readdir(d)) n++;
    ::closedir(d);
  }
  return n;
}

TEST(LoggerTypeFileWriter, IdleFileIsClosedAndTheNextLineAppendsToIt) {
  corekit::TempDir dir;
  corekit::ScopedTestClock clock;
  auto w = NewLoggerTypeFileWriter(dir / "app.log");
  w->SetMsgFormat("%M\n").ConfigIdleClose(corekit::Minute);
  w->LogWrite(Rec("gone", "one"));
  ASSERT_TRUE(Eventually([&] { return Read(dir / "app-gone.log") == "one\n"; }));
  clock.Advance(2 * corekit::Minute);
  w->LogWrite(Rec("busy", "x"));  // lines of any type notice the idle file
  ASSERT_TRUE(Eventually([&] { return w->OpenFileCount() == 1; })) << w->OpenFileCount();
  w->LogWrite(Rec("gone", "two"));
  w->Close();
  EXPECT_EQ(Read(dir / "app-gone.log"), "one\ntwo\n") << "reopened without rotating";
  EXPECT_EQ(Read(dir / "app-gone.log.1"), "<missing>");
  EXPECT_EQ(w->OpenFileCount(), 0);
}

// Plugins come and go, each logging under its own type: the descriptors
// stay bounded and no line is lost.
TEST(LoggerTypeFileWriter, OpenFilesStayBoundedAcrossManyTypes) {
  corekit::TempDir dir;
  int before = OpenDescriptors();
  auto w = NewLoggerTypeFileWriter(dir / "app.log");
  w->SetMsgFormat("%M\n").ConfigMaxOpenFiles(4);
  constexpr int kTypes = 200;
  for (int i = 0; i < kTypes; i++) w->LogWrite(Rec("p" + std::to_string(i), "first"));
  for (int i = 0; i < kTypes; i++) w->LogWrite(Rec("p" + std::to_string(i), "second"));
  // Every line is written at once (no cache); the files over the bound are
  // closed on the writer's threads after that.
  ASSERT_TRUE(Eventually([&] {
    for (int i = 0; i < kTypes; i++) {
      if (Read(dir / ("app-p" + std::to_string(i) + ".log")) != "first\nsecond\n") return false;
    }
    return true;
  }));
  ASSERT_TRUE(Eventually([&] { return w->OpenFileCount() <= 4; })) << w->OpenFileCount();
  EXPECT_LE(OpenDescriptors() - before, 4 + 16) << "the writer's files and its executor's own";
  w->Close();
  for (int i = 0; i < kTypes; i++) {
    ASSERT_EQ(Read(dir / ("app-p" + std::to_string(i) + ".log")), "first\nsecond\n") << i;
  }
}

// A removed plugin's type leaves no entry behind; a type logged again
// before its entry is dropped stays, and every line reaches its file.
TEST(LoggerTypeFileWriter, ForgottenTypesAreDroppedOnceTheirFilesAreClosed) {
  corekit::TempDir dir;
  auto w = NewLoggerTypeFileWriter(dir / "app.log");
  w->SetMsgFormat("%M\n");
  constexpr int kTypes = 50;
  for (int i = 0; i < kTypes; i++) w->LogWrite(Rec("p" + std::to_string(i), "line"));
  w->LogWrite(Rec("kept", "line"));
  ASSERT_TRUE(Eventually([&] { return Read(dir / "app-kept.log") == "line\n"; }));
  for (int i = 0; i < kTypes; i++) ForgetLogType("p" + std::to_string(i));
  ForgetLogType("never-logged");
  ASSERT_TRUE(Eventually([&] { return w->TypeCount() == 1; })) << w->TypeCount();
  EXPECT_TRUE(Eventually([&] { return w->OpenFileCount() == 1; })) << w->OpenFileCount();
  // Nor a key of the executor (the next removal takes those left).
  EXPECT_TRUE(Eventually([&] {
    ForgetLogType("never-logged");
    return w->GetWorkStatus().rfind("group:1,", 0) == 0;
  })) << w->GetWorkStatus();
  // Back again: a fresh entry, the earlier file kept as ".1".
  w->LogWrite(Rec("p0", "again"));
  w->Close();
  for (int i = 0; i < kTypes; i++) {
    const std::string file = dir / ("app-p" + std::to_string(i) + ".log");
    ASSERT_EQ(Read(i == 0 ? file + ".1" : file), "line\n") << i;
  }
  EXPECT_EQ(Read(dir / "app-p0.log"), "again\n");
  EXPECT_EQ(w->OpenFileCount(), 0);
}

}  // namespace
}  // namespace utils
