#include "hux/goutils/utils/confined_path.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdio.h>
#include <unistd.h>

#include <atomic>
#include <thread>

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
    // Links at every position of a name, to every kind of place.
    fs::create_symlink("sub/in.sql", base / "home" / "rel-in");
    fs::create_symlink("../secret.json", base / "home" / "rel-out");
    fs::create_symlink(base / "home" / "sub", base / "home" / "in-dir");
    fs::create_symlink("../..", base / "home" / "sub" / "up");
    fs::create_symlink("out-link", base / "home" / "chain-out");
    fs::create_symlink(base / "nosuch.json", base / "home" / "dangling-out");
    fs::create_symlink(base / "nodir", base / "home" / "dangling-dir");
    fs::create_symlink("missing.txt", base / "home" / "dangling-in");
    fs::create_symlink("nosuch/../../secret.json", base / "home" / "missing-up");
    fs::create_symlink("loop", base / "home" / "loop");
    fs::create_symlink(base / "home", base / "home-link");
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
                        Case{"in-link", "sub/in.sql"}, Case{"./x", "x"}, Case{"rel-in", "sub/in.sql"},
                        Case{"in-dir/in.sql", "sub/in.sql"}, Case{"in-dir/new.sql", "sub/new.sql"},
                        Case{"dangling-in", "missing.txt"}, Case{"new/deeper/x", "new/deeper/x"},
                        Case{"sub/./in.sql", "sub/in.sql"}}) {
    SCOPED_TRACE(c.name);
    for (const std::string& h : {home, home + "/", (base / "home-link").string()}) {
      auto [p, err] = ConfinePath(h, c.name);
      ASSERT_FALSE(err) << err.Error();
      EXPECT_EQ(p.relative, c.relative);
      EXPECT_EQ(p.full, (fs::canonical(home) / c.relative).string());
    }
  }
}

TEST_F(ConfinedPathTest, NamesThatLeadElsewhereAreRefused) {
  for (const std::string& name : std::vector<std::string>{
           "../secret.json", "out-link", "out-dir/secret.json", "sub/../../secret.json", "new/../../x", "/etc/passwd", "",
           ".", "sub/..", "sub/", "new/", std::string("a\0b", 3),
           // No ".." step at all, wherever it stands and whatever exists.
           "..", "sub/../sub/in.sql", "nosuch/../in-link", "nosuch/../out-link", "nosuch/../sub/in.sql",
           "in-dir/../in-link", "sub/in.sql/..", "./../secret.json",
           // Links out, first, in the middle, chained, relative, dangling.
           "rel-out", "chain-out", "sub/up/secret.json", "in-dir/up/secret.json", "dangling-out", "dangling-dir/x",
           "missing-up", "loop", "loop/x", "out-dir/nosuch/x"}) {
    SCOPED_TRACE(name);
    auto [p, err] = ConfinePath(home, name);
    EXPECT_EQ(err.Error(), "文件名[" + name + "]超出了允许的目录");
    EXPECT_TRUE(p.full.empty());
  }
  // No home: no name is a file.
  EXPECT_TRUE(ConfinePath("", "sub/in.sql").second);
  // A home not made yet still holds what is made below it.
  auto [later, err] = ConfinePath((base / "later").string(), "x/y");
  ASSERT_FALSE(err) << err.Error();
  EXPECT_EQ(later.relative, "x/y");
}

// The open follows no link on the way: a link swapped in after the check,
// for the file or for a directory on its path, is refused, never
// followed; whatever opens is the file inside the home. Links inside the
// home resolved by the check still open their target.
TEST_F(ConfinedPathTest, OpensOnlyWhatTheCheckSawWhileLinksAreSwapped) {
  auto read = [&](const std::string& name) {
    auto [p, f, err] = OpenConfined(home, name, O_RDONLY);
    if (err) return std::string("refused");
    return f.ReadAll(1 << 20).first;
  };
  EXPECT_EQ(read("sub/in.sql"), "select 1");
  EXPECT_EQ(read("in-link"), "select 1");
  EXPECT_EQ(read("in-dir/in.sql"), "select 1");
  EXPECT_EQ(read("out-link"), "refused");
  auto [big, bf, berr] = OpenConfined(home, "sub/in.sql", O_RDONLY);
  ASSERT_FALSE(berr);
  EXPECT_EQ(bf.ReadAll(3).second.Error(), "file larger than 3 bytes");
  // One thread swaps a plain file and a link out of the home, and a real
  // directory and a link to one outside, back and forth.
  for (const char* d : {"fs", "ds"}) {
    fs::create_directories(base / "home" / d);
    std::ofstream(base / "home" / d / "f") << "inside";
  }
  fs::create_symlink(base / "secret.json", base / "home" / "fs-link");
  fs::create_directories(base / "outdir");
  std::ofstream(base / "outdir" / "f") << "{}";
  fs::create_symlink(base / "outdir", base / "home" / "ds-link");
  std::atomic<bool> stop{false};
  std::thread swapper([&] {
    const std::string a = (base / "home" / "fs" / "f").string(), b = (base / "home" / "fs-link").string();
    const std::string c = (base / "home" / "ds").string(), d = (base / "home" / "ds-link").string();
    while (!stop) {
      renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE);
      renameat2(AT_FDCWD, c.c_str(), AT_FDCWD, d.c_str(), RENAME_EXCHANGE);
    }
  });
  int inside = 0;
  for (int i = 0; i < 3000; i++) {
    for (const char* name : {"fs/f", "fs-link", "ds/f", "ds-link/f"}) {
      const std::string got = read(name);
      EXPECT_TRUE(got == "inside" || got == "refused") << name << ": " << got;
      inside += got == "inside";
    }
  }
  stop = true;
  swapper.join();
  EXPECT_GT(inside, 0);
}

}  // namespace
}  // namespace utils
