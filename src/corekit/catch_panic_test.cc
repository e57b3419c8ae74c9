#include "corekit/catch_panic.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <thread>

#include "corekit/clock.h"
#include "corekit/files.h"
#include "corekit/files_testing.h"
#include "corekit/format.h"

namespace corekit {
namespace {

class CatchPanicTest : public ::testing::Test {
 protected:
  void TearDown() override {
    SetPanicHook(nullptr);
    SetCatchPanicEnabled(true);
  }

  std::vector<std::string> DumpFiles(const std::string& dir) {
    std::vector<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(dir)) out.push_back(e.path().filename());
    std::sort(out.begin(), out.end());
    return out;
  }

  // Runs a failing body on its own thread, the way thread bodies do.
  static void FailOnThread(std::string text, Args extra = {}) {
    std::thread t([&] { DeferCatchPanic([&] { throw Panic(text.c_str()); }, extra); });
    t.join();
  }

  TempDir tmp_;
  const std::string& dir_ = tmp_.path();
};

int64_t SequenceOf(const std::string& name) {
  auto dash = name.rfind('-');
  return std::stoll(name.substr(dash + 1, name.size() - dash - 1 - 4));
}

TEST_F(CatchPanicTest, FailureWritesNumberedDumpFilesAndProcessGoesOn) {
  ScopedTestClock clock(Time::Date(2024, 3, 5, 14, 3, 7, 120000000, Zone::Local()));
  EnablePanicRecordFile(dir_ + "/dumps");
  testing::internal::CaptureStdout();
  FailOnThread("boom");
  std::string said = testing::internal::GetCapturedStdout();

  auto files = DumpFiles(dir_ + "/dumps");
  ASSERT_EQ(files.size(), 1u);
  std::string program = ExtractFileNameWithOutPathAndExt(ProcessArgs()[0]);
  EXPECT_EQ(files[0], Sprintf("%s-%d-dump-20240305-%d.log", program, static_cast<int64_t>(getpid()),
                              SequenceOf(files[0])));
  EXPECT_EQ(said, "存储异常到文件:  " + dir_ + "/dumps/" + files[0] + "\n");

  auto [content, err] = ReadFile(dir_ + "/dumps/" + files[0]);
  ASSERT_FALSE(err);
  std::string head = "[2024-03-05 14:03:07.12]:boom\r\n" + std::string(45, '-') + "\r\n";
  EXPECT_EQ(content.substr(0, head.size()), head);
  EXPECT_EQ(content.substr(head.size(), 3), "#0 ") << "stack missing";

  clock.Set(Time::Date(2024, 3, 5, 14, 3, 8, 0, Zone::Local()));
  testing::internal::CaptureStdout();
  FailOnThread("again");
  testing::internal::GetCapturedStdout();
  files = DumpFiles(dir_ + "/dumps");
  ASSERT_EQ(files.size(), 2u);
  std::sort(files.begin(), files.end(), [](auto& a, auto& b) { return SequenceOf(a) < SequenceOf(b); });
  EXPECT_EQ(SequenceOf(files[1]), SequenceOf(files[0]) + 1);
  EXPECT_EQ(ReadFile(dir_ + "/dumps/" + files[1]).first.substr(0, 29), "[2024-03-05 14:03:08]:again\r\n");
}

TEST_F(CatchPanicTest, ExtraTextFromTextOrFunctionComesFirst) {
  EnablePanicRecordFile(dir_);
  struct Row {
    const char* name;
    Args extra;
    std::string head;
  };
  std::vector<Row> rows = {
      {"text", MakeArgs(std::string("task 7")), "task 7\r\n["},
      {"function", Args{std::any(std::function<std::string()>([] { return std::string("from fn"); }))},
       "from fn\r\n["},
      {"not text", MakeArgs(int64_t{5}), "["},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    for (const auto& f : DumpFiles(dir_)) std::filesystem::remove(dir_ + "/" + f);
    testing::internal::CaptureStdout();
    FailOnThread("x", row.extra);
    testing::internal::GetCapturedStdout();
    auto files = DumpFiles(dir_);
    ASSERT_EQ(files.size(), 1u);
    auto [content, err] = ReadFile(dir_ + "/" + files[0]);
    EXPECT_EQ(content.substr(0, row.head.size()), row.head);
  }
}

TEST_F(CatchPanicTest, AStormOfOneFailureWritesOneFileAndItsCount) {
  EnablePanicRecordFile(dir_);
  testing::internal::CaptureStdout();
  for (int i = 0; i < 500; i++) DeferCatchPanic([] { throw std::length_error("field value too large"); });
  const std::string big(1 << 20, 'p');
  DeferCatchPanic([] { throw Panic("with a long text"); }, MakeArgs(big));
  std::string said = testing::internal::GetCapturedStdout();
  auto files = DumpFiles(dir_);
  ASSERT_EQ(files.size(), 2u);
  std::sort(files.begin(), files.end(), [](auto& a, auto& b) { return SequenceOf(a) < SequenceOf(b); });
  EXPECT_EQ(said, "存储异常到文件:  " + dir_ + "/" + files[0] + "\n存储异常到文件:  " + dir_ + "/" + files[1] + "\n");
  std::string storm = ReadFile(dir_ + "/" + files[0]).first;
  EXPECT_NE(storm.find("]:field value too large\r\n"), std::string::npos);
  const std::string count = "]同一异常共出现       500次\r\n";
  ASSERT_GT(storm.size(), count.size());
  EXPECT_EQ(storm.substr(storm.size() - count.size()), count);
  std::string clipped = ReadFile(dir_ + "/" + files[1]).first;
  EXPECT_EQ(clipped.rfind(std::string(4096, 'p') + "...(共1048576字节)\r\n[", 0), 0u);
}

TEST_F(CatchPanicTest, EmptyDirectoryWritesToWorkingDirectory) {
  std::string old = std::filesystem::current_path();
  std::filesystem::current_path(dir_);
  EnablePanicRecordFile("");
  testing::internal::CaptureStdout();
  FailOnThread("here");
  std::string said = testing::internal::GetCapturedStdout();
  std::filesystem::current_path(old);
  auto files = DumpFiles(dir_);
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(said, "存储异常到文件:  " + files[0] + "\n");
}

TEST_F(CatchPanicTest, WithoutRecordFileFailureIsReportedOnStandardError) {
  SetPanicHook(nullptr);
  testing::internal::CaptureStderr();
  FailOnThread("lost");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "捕捉到的异常: lost\n");
}

TEST_F(CatchPanicTest, UncreatableDirectoryDumpsToStandardError) {
  ASSERT_FALSE(RewriteFile(dir_ + "/file", "x"));
  EnablePanicRecordFile(dir_ + "/file/sub");
  testing::internal::CaptureStderr();
  FailOnThread("nowhere", MakeArgs(std::string("ctx")));
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err.rfind("存储异常文件失败: open " + dir_ + "/file/sub/", 0), 0u) << err;
  EXPECT_NE(err.find(": Not a directory\n捕捉到的异常: nowhere\nctx\r\n["), std::string::npos) << err;
  EXPECT_NE(err.find("]异常堆栈信息:#0 "), std::string::npos) << err;
}

TEST_F(CatchPanicTest, AnyExceptionKindIsCaughtWithItsText) {
  std::vector<std::string> seen;
  SetPanicHook([&](const Panic& p, const Args&) { seen.push_back(p.what()); });
  DeferCatchPanic([] { throw std::runtime_error("std"); });
  DeferCatchPanic([] { throw NewError("err value"); });
  DeferCatchPanic([] { throw std::string("text"); });
  DeferCatchPanic([] { throw 42; });
  DeferCatchPanic([] {});
  EXPECT_EQ(seen, (std::vector<std::string>{"std", "err value", "text", "unknown failure"}));
}

TEST_F(CatchPanicTest, SwitchedOffRunsWithoutCatcher) {
  SetCatchPanicEnabled(false);
  EXPECT_THROW(DeferCatchPanic([] { throw Panic("out"); }), Panic);
  EnablePanicRecordFile(dir_);
  EXPECT_TRUE(CatchPanicEnabled());
}

}  // namespace
}  // namespace corekit
