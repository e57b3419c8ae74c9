#include "hux/goutils/utils/file_paths.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "hux/goutils/utils/file_size.h"

namespace utils {
namespace {

struct Case {
  std::string in;
  std::string want;
};

TEST(FilePaths, PathBaseAndExtensions) {
  for (const auto& c : std::vector<Case>{{"a\\b/c.txt", "c.txt"}, {"dir/", "dir"}, {"", "."}, {"//", "/"}}) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(PathBase(c.in), c.want);
    EXPECT_EQ(ExtractFileName(c.in), c.want);
  }
  for (const auto& c : std::vector<Case>{
           {"dir.old/file", "dir.old/file"}, {"a/b.tar.gz", "a/b.tar"}, {".bashrc", ""}, {"x", "x"}}) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(DeleteFileNameExt(c.in), c.want);
  }
  EXPECT_EQ(ExtractFileNameWithOutPathAndExt("c:\\bin\\prog.exe"), "prog");
  EXPECT_EQ(FileNameAddfix("log/app.log", "old_", "_1"), "log/old_app_1.log");
  EXPECT_EQ(FileNameAddfix("app", "", ""), "app");
  EXPECT_EQ(ExtractFilePath("a\\b\\c.txt"), "a/b");
}

TEST(FilePaths, Split2PathAndFileName) {
  EXPECT_EQ(Split2PathAndFileName("c:\\data/x.txt"), std::make_pair(std::string("c:\\data\\"), std::string("x.txt")));
  EXPECT_EQ(Split2PathAndFileName("a/b/c"), std::make_pair(std::string("a/b/"), std::string("c")));
  EXPECT_EQ(Split2PathAndFileName("name"), std::make_pair(std::string(), std::string("name")));
}

TEST(FilePaths, ProgramAndWorkingPaths) {
  EXPECT_EQ(GetExecuteFileName(), "hux_goutils_utils_test");
  EXPECT_EQ(GetCurrentDirectory(), GetExecuteFileDirectory());
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  EXPECT_EQ(GetCurrentWorkingPath(), std::string(cwd) + "/");
}

TEST(FileSize, HumanFilesize) {
  struct Row {
    uint64_t n;
    std::string want;
  };
  for (const auto& r : std::vector<Row>{{0, "0 B"},
                                        {1024, "1024 B"},
                                        {1536, "1.50 KB "},
                                        {1048576, "1024.00 KB "},
                                        {1048577, "1.00 MB "},
                                        {5ull * 1099511627776ull, "5.00 TB "}}) {
    SCOPED_TRACE(r.n);
    EXPECT_EQ(HumanFilesizeU(r.n), r.want);
  }
  EXPECT_EQ(HumanFilesize(-1), "16777216.00 TB ");
  EXPECT_EQ(MB, 1048576);
  EXPECT_EQ(TB, 1099511627776);
}

}  // namespace
}  // namespace utils
