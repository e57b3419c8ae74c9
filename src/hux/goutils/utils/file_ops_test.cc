#include "hux/goutils/utils/file_ops.h"

#include <gtest/gtest.h>

#include <sstream>

#include "corekit/files_testing.h"

namespace utils {
namespace {

TEST(FileOps, WriteCopyRenameAndSize) {
  corekit::TempDir tmp;
  auto [n, err] = NewFileData(tmp / "a", "hello");
  EXPECT_EQ(n, 5);
  EXPECT_FALSE(err);
  EXPECT_EQ(FileSize(tmp / "a"), std::make_pair(int64_t{5}, corekit::Error()));
  auto [copied, cerr] = CopyFile(tmp / "a", tmp / "b");
  EXPECT_EQ(copied, 5);
  EXPECT_FALSE(cerr);
  EXPECT_FALSE(RenameFile(tmp / "b", tmp / "c"));
  EXPECT_EQ(ReadFile(tmp / "c").first, "hello");
  EXPECT_FALSE(FileIsExists(tmp / "b"));

  EXPECT_EQ(CopyFile(tmp / "none", tmp / "d").second.Error(),
            "open " + (tmp / "none") + ": No such file or directory");
  EXPECT_EQ(FileSize(tmp / "none").second.Code(), ENOENT);
  EXPECT_EQ(RenameFile(tmp / "none", tmp / "e").Error(),
            "rename " + (tmp / "none") + " " + (tmp / "e") + ": No such file or directory");
}

TEST(FileOps, MD5SumFile) {
  corekit::TempDir tmp;
  ASSERT_FALSE(RewriteFile(tmp / "empty", ""));
  EXPECT_EQ(MD5SumFile(tmp / "empty"), "d41d8cd98f00b204e9800998ecf8427e");
  // Larger than one chunk.
  ASSERT_FALSE(RewriteFile(tmp / "big", std::string(20000, 'a')));
  EXPECT_EQ(MD5SumFile(tmp / "big"), "9bb57f821953f3c232116e38badc8e96");
  EXPECT_EQ(MD5SumFile(tmp / "none"), "open " + (tmp / "none") + ": No such file or directory");

  // The error-returning form never hands an error text out as a digest.
  EXPECT_EQ(MD5SumFileEx(tmp / "big"), (std::pair<std::string, corekit::Error>("9bb57f821953f3c232116e38badc8e96", {})));
  auto [none, noneErr] = MD5SumFileEx(tmp / "none");
  EXPECT_EQ(none, "");
  EXPECT_EQ(noneErr.Error(), "open " + (tmp / "none") + ": No such file or directory");
  auto [dir, dirErr] = MD5SumFileEx(tmp.path());
  EXPECT_EQ(dir, "");
  EXPECT_EQ(dirErr.Error(), "read " + tmp.path() + ": Is a directory");

  // The status-page form names the reason instead of an empty digest.
  EXPECT_EQ(MD5SumFileText(tmp / "big"), "9bb57f821953f3c232116e38badc8e96");
  EXPECT_EQ(MD5SumFileText(tmp.path()), "md5计算失败:read " + tmp.path() + ": Is a directory");
}

std::vector<std::string> Lines(bool joined, const std::string& input, int64_t* count) {
  std::istringstream in(input);
  std::vector<std::string> seen;
  auto visit = [&](int64_t i, std::string_view line) {
    EXPECT_EQ(i, static_cast<int64_t>(seen.size()));
    seen.emplace_back(line);
    return true;
  };
  auto [n, err] = joined ? ReadPerLineEx(in, visit) : ReadPerLine(in, visit);
  EXPECT_FALSE(err);
  *count = n;
  return seen;
}

TEST(FileOps, ReadPerLinePiecesAndWholeLines) {
  int64_t n = 0;
  EXPECT_EQ(Lines(true, "a\r\nb", &n), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(n, 2);

  std::string longline(10000, 'x');
  auto pieces = Lines(false, longline, &n);
  ASSERT_EQ(pieces.size(), 3u);
  EXPECT_EQ(pieces[0].size(), 4096u);
  EXPECT_EQ(pieces[2].size(), 10000u - 8192u);

  auto whole = Lines(true, longline + "\nnext\n", &n);
  EXPECT_EQ(whole, (std::vector<std::string>{longline, "next"}));
  EXPECT_EQ(n, 2);

  // A line of exactly one buffer is one line, not a line and an empty one.
  std::string exact(4096, 'y');
  EXPECT_EQ(Lines(true, exact + "\n", &n), (std::vector<std::string>{exact}));
  // Cut short by the end after a full piece: still passed once.
  EXPECT_EQ(Lines(true, exact, &n), (std::vector<std::string>{exact}));
}

}  // namespace
}  // namespace utils
