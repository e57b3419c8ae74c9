#include "hux/goutils/utils/confined_path.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <vector>

namespace utils {
namespace {

namespace fs = std::filesystem;

class ConfinedPathTest : public ::testing::Test {
 protected:
  void SetUp() override {
    base = fs::temp_directory_path() / ("confined-" + std::to_string(getpid()));
    fs::remove_all(base);
    fs::create_directories(base / "home" / "sub");
    std::ofstream(base / "home" / "sub" / "in.sql") << "select 1";
    std::ofstream(base / "secret.json") << "{}";
    fs::create_symlink(base / "secret.json", base / "home" / "out-link");
    fs::create_symlink(base, base / "home" / "out-dir");
    fs::create_symlink(base / "home" / "sub" / "in.sql", base / "home" / "in-link");
    home = (base / "home").string();
  }
  void TearDown() override { fs::remove_all(base); }

  fs::path base;
  std::string home;
};

TEST_F(ConfinedPathTest, NamesBelowTheHomePass) {
  struct Case {
    std::string name, relative;
  };
  for (const Case& c : {Case{"sub/in.sql", "sub/in.sql"}, Case{"new/file.txt", "new/file.txt"},
                        Case{"sub/../sub/in.sql", "sub/in.sql"}, Case{"in-link", "sub/in.sql"},
                        Case{"./x", "x"}}) {
    SCOPED_TRACE(c.name);
    for (const std::string& h : {home, home + "/"}) {
      auto [p, err] = ConfinePath(h, c.name);
      ASSERT_FALSE(err) << err.Error();
      EXPECT_EQ(p.relative, c.relative);
      EXPECT_EQ(p.full, (fs::canonical(home) / c.relative).string());
    }
  }
}

TEST_F(ConfinedPathTest, NamesThatLeadElsewhereAreRefused) {
  for (const std::string& name : std::vector<std::string>{"../secret.json", "out-link", "out-dir/secret.json", "sub/../../secret.json",
                                 "new/../../x", "/etc/passwd", "", ".", "sub/..", "sub/", "new/", std::string("a\0b", 3)}) {
    SCOPED_TRACE(name);
    auto [p, err] = ConfinePath(home, name);
    EXPECT_EQ(err.Error(), "文件名[" + name + "]超出了允许的目录");
    EXPECT_TRUE(p.full.empty());
  }
  // No home: no name is a file.
  EXPECT_TRUE(ConfinePath("", "sub/in.sql").second);
}

}  // namespace
}  // namespace utils
