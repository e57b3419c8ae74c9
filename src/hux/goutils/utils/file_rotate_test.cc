#include "hux/goutils/utils/file_rotate.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "corekit/files_testing.h"
#include "hux/goutils/utils/file_ops.h"

namespace utils {
namespace {

class FileRotate : public ::testing::Test {
 protected:
  void Write(const std::string& name, const std::string& content) { ASSERT_FALSE(RewriteFile(tmp_ / name, content)); }
  std::string Read(const std::string& name) {
    auto [data, err] = ReadFile(tmp_ / name);
    return err ? "<missing>" : data;
  }
  corekit::TempDir tmp_;
};

TEST_F(FileRotate, MissingFileIsNoError) {
  EXPECT_FALSE(CheckRotateFile(tmp_ / "app.log"));
  EXPECT_FALSE(FileIsExists(tmp_ / "app.log.1"));
}

TEST_F(FileRotate, NumberedCopiesMoveUp) {
  Write("app.log", "now");
  Write("app.log.1", "one");
  Write("app.log.2", "two");
  EXPECT_FALSE(CheckRotateFile(tmp_ / "app.log"));
  EXPECT_EQ(Read("app.log"), "<missing>");
  EXPECT_EQ(Read("app.log.1"), "now");
  EXPECT_EQ(Read("app.log.2"), "one");
  EXPECT_EQ(Read("app.log.3"), "two");
}

TEST_F(FileRotate, OldestCopyStopsAtHundred) {
  Write("app.log", "now");
  Write("app.log.99", "ninety-nine");
  Write("app.log.100", "hundred");
  Write("app.log.101", "untouched");
  EXPECT_FALSE(CheckRotateFile(tmp_ / "app.log"));
  EXPECT_EQ(Read("app.log.100"), "ninety-nine");
  EXPECT_EQ(Read("app.log.101"), "untouched");
  EXPECT_EQ(Read("app.log.99"), "<missing>");
  EXPECT_EQ(Read("app.log.1"), "now");
}

TEST_F(FileRotate, LinkIsRotatedAsTheLink) {
  ASSERT_EQ(symlink("nowhere", (tmp_ / "app.log").c_str()), 0);
  EXPECT_FALSE(CheckRotateFile(tmp_ / "app.log"));
  struct stat st;
  ASSERT_EQ(lstat((tmp_ / "app.log.1").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
}

TEST_F(FileRotate, FailedRenamesAreReported) {
  Write("app.log", "now");
  // A non-empty directory cannot be replaced by a rename: .99 onto .100 fails.
  Write("app.log.99", "ninety-nine");
  ASSERT_TRUE(ForceCreatePath(tmp_ / "app.log.100/x"));
  testing::internal::CaptureStderr();
  EXPECT_FALSE(CheckRotateFile(tmp_ / "app.log"));
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err.front(), '[');
  EXPECT_NE(err.find("]CheckRotateFile, errcnt:1, last err:rename " + (tmp_ / "app.log.99") + " " +
                     (tmp_ / "app.log.100") + ": "),
            std::string::npos)
      << err;
  EXPECT_EQ(err.substr(err.size() - 2), "\r\n");
  EXPECT_EQ(Read("app.log.1"), "now");

  // The final rename failing is returned: the ".1" name is too long.
  std::string longest(255, 'n');
  Write(longest, "x");
  corekit::Error e = CheckRotateFile(tmp_ / longest);
  EXPECT_EQ(e.Error(), "CheckRotateFile Rename: rename " + (tmp_ / longest) + " " + (tmp_ / longest) +
                           ".1: File name too long\n");
}

TEST_F(FileRotate, FreeNamesCountUp) {
  ASSERT_TRUE(ForceCreatePath(tmp_ / "up"));
  EXPECT_EQ(NewFileNameIfExistsThenIncSN(tmp_ / "up/a.txt"), tmp_ / "up/a.txt");
  Write("up/a.txt", "");
  EXPECT_EQ(NewFileNameIfExistsThenIncSN(tmp_ / "up/a.txt"), tmp_ / "up/a.1.txt");
  Write("up/a.1.txt", "");
  EXPECT_EQ(NewFileNameIfExistsThenIncSN(tmp_ / "up/a.txt"), tmp_ / "up/a.2.txt");

  std::string old = std::filesystem::current_path();
  std::filesystem::current_path(tmp_.path());
  Write("b", "");
  EXPECT_EQ(NewFileNameIfExistsThenIncSN("b"), "./b.1");
  std::filesystem::current_path(old);
}

}  // namespace
}  // namespace utils
