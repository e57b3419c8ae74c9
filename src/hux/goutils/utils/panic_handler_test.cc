#include "hux/goutils/utils/panic_handler.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <filesystem>
#include <thread>
#include <vector>

#include "corekit/catch_panic.h"
#include "corekit/clock.h"
#include "corekit/files.h"
#include "corekit/files_testing.h"
#include "corekit/format.h"
#include "hux/goutils/utils/runtime_testing.h"

namespace utils {
namespace {

class PanicHandlerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = DumpDirectory();
    SetDumpDirectory(tmp_ / "log/");
  }
  void TearDown() override {
    SetDumpDirectory(saved_);
    corekit::SetCatchPanicEnabled(true);
  }

  std::vector<std::string> Dumps() const {
    std::vector<std::string> out;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(tmp_ / "log", ec)) out.push_back(e.path().filename());
    std::sort(out.begin(), out.end());
    return out;
  }

  // The counter part of "<program>-<pid>-<n>-<date>-dump.log".
  static int64_t Counter(const std::string& name, const std::string& prefix) {
    return std::stoll(name.substr(prefix.size()));
  }

  std::string Prefix() const {
    std::string program = corekit::ExtractFileNameWithOutPathAndExt(corekit::ProcessArgs()[0]);
    return corekit::Sprintf("%s-%d-", program, static_cast<int64_t>(getpid()));
  }

  static void FailOnThread(const std::function<void()>& body) {
    std::thread t([&] { CallWithPanicHandler(body); });
    t.join();
  }

  corekit::TempDir tmp_;
  std::string saved_;
};

TEST_F(PanicHandlerTest, FailuresWriteDumpsNumberedByTheCounter) {
  corekit::ScopedTestClock clock(corekit::Time::Date(2024, 11, 3, 9, 8, 7, 0, corekit::Zone::Local()));
  testing::internal::CaptureStdout();
  FailOnThread([] { throw corekit::Panic("boom"); });
  FailOnThread([] { throw std::runtime_error("again"); });
  std::string said = testing::internal::GetCapturedStdout();

  auto files = Dumps();
  ASSERT_EQ(files.size(), 2u);
  std::sort(files.begin(), files.end(),
            [&](const auto& a, const auto& b) { return Counter(a, Prefix()) < Counter(b, Prefix()); });
  int64_t first = Counter(files[0], Prefix());
  for (int64_t i = 0; i < 2; i++) {
    EXPECT_EQ(files[i], corekit::Sprintf("%s%d-20241103-dump.log", Prefix(), first + i));
  }
  auto [content, err] = corekit::ReadFile(tmp_ / "log/" + files[0]);
  ASSERT_FALSE(err);
  std::string head = "[2024-11-03 09:08:07]:boom\r\n========\r\n#0 ";
  EXPECT_EQ(content.substr(0, head.size()), head);
  EXPECT_EQ(corekit::ReadFile(tmp_ / "log/" + files[1]).first.substr(0, 29), "[2024-11-03 09:08:07]:again\r\n");

  std::string report = "存储异常到文件:  " + tmp_ / "log/" + files[0] + "\nhas error\nboom\ndebug stack output:\n#0 ";
  EXPECT_EQ(said.substr(0, report.size()), report);
}

TEST_F(PanicHandlerTest, DebugStringGoesIntoTheDump) {
  testing::internal::CaptureStdout();
  FailOnThread([] {
    try {
      throw corekit::Panic("bad frame");
    } catch (...) {
      PanicHandlerWithDebugString("d3 00 13");
    }
  });
  testing::internal::GetCapturedStdout();
  auto files = Dumps();
  ASSERT_EQ(files.size(), 1u);
  std::string content = corekit::ReadFile(tmp_ / "log/" + files[0]).first;
  EXPECT_EQ(content.substr(0, 21), "bad frame\r\n========\r\n");
  const std::string tail = "\n数据:d3 00 13";
  ASSERT_GT(content.size(), tail.size());
  EXPECT_EQ(content.substr(content.size() - tail.size()), tail);
}

// A handler failing for every request path is one failure: one dump with
// the first path (clipped) and the count, one report on standard output.
TEST_F(PanicHandlerTest, AStormOfOneFailureWritesOneDumpAndItsCount) {
  testing::internal::CaptureStdout();
  for (int i = 0; i < 300; i++) {
    try {
      throw std::length_error("field value too large");
    } catch (...) {
      PanicHandlerWithDebugString("/" + std::string(i == 0 ? 1 << 20 : 10, 'a'));
    }
  }
  std::string said = testing::internal::GetCapturedStdout();
  auto files = Dumps();
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(said.find("存储异常到文件: ", 1), std::string::npos) << "one report: " << said.substr(0, 2000);
  std::string content = corekit::ReadFile(tmp_ / "log/" + files[0]).first;
  const std::string data = "\n数据:/" + std::string(4095, 'a') + "...(共1048577字节)\r\n[";
  EXPECT_NE(content.find(data), std::string::npos);
  const std::string count = "]同一异常共出现       300次\r\n";
  ASSERT_GT(content.size(), count.size());
  EXPECT_EQ(content.substr(content.size() - count.size()), count);
}

TEST_F(PanicHandlerTest, UnwritableDumpReportsOnStandardError) {
  ASSERT_TRUE(corekit::RewriteFile(tmp_ / "file", "x").Error().empty());
  SetDumpDirectory(tmp_ / "file/");  // a file where the directory should be
  testing::internal::CaptureStderr();
  FailOnThread([] { throw corekit::Panic("lost"); });
  std::string said = testing::internal::GetCapturedStderr();
  EXPECT_EQ(said.rfind("存储异常文件失败: open " + tmp_ / "file/", 0), 0u) << said;
  EXPECT_NE(said.find("\n捕捉到的异常: lost\n异常堆栈信息: #0 "), std::string::npos) << said;
}

TEST_F(PanicHandlerTest, StartFunc2ThreadFailsAloneAndTheProcessGoesOn) {
  testing::internal::CaptureStdout();
  // Its function object goes with the thread: after the dump and the report.
  auto ended = std::make_shared<std::atomic<bool>>(false);
  std::shared_ptr<void> onEnd(nullptr, [ended](void*) { *ended = true; });
  StartFunc2([onEnd] { throw corekit::Panic("thread failed"); });
  onEnd.reset();
  EXPECT_TRUE(Eventually([&] { return ended->load(); }));
  std::string said = testing::internal::GetCapturedStdout();
  EXPECT_EQ(Dumps().size(), 1u);
  EXPECT_NE(said.find("\nthread failed\n"), std::string::npos) << said;
}

TEST_F(PanicHandlerTest, WithTheCatchSwitchOffAFailureEndsTheProcess) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        corekit::SetCatchPanicEnabled(false);
        StartFunc2([] { throw corekit::Panic("fatal"); });
        std::this_thread::sleep_for(kEventually);  // parked until the failing thread ends the process
      },
      "");
}

TEST_F(PanicHandlerTest, NoFailureNoDump) {
  FailOnThread([] {});
  PanicHandler();  // outside a catch block
  EXPECT_TRUE(Dumps().empty());
}

}  // namespace
}  // namespace utils
