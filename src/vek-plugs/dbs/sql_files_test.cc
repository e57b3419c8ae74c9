/*
 * Checks the SQL file loader on prepared test files and on temporary directories: how text is
 * decoded, which names are refused, and what the cache keeps. Files are written or changed between
 * lookups, so the order of the steps in each test matters. The temporary directories carry the
 * process id, so that test processes running side by side do not share one.
 */
#include "vek-plugs/dbs/sql_files.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

namespace dbs {
namespace {

class SqlFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* dir = std::getenv("QUORIN_TESTDATA");
    // A fatal failure here keeps the test body from running without a home.
    ASSERT_NE(dir, nullptr) << "QUORIN_TESTDATA is not set";
    home = std::string(dir) + "/dbs/";
    loader.ReloadConf(wrapper::NewSVFromBuf(R"({"home":")" + home + R"("})").first);
  }
  std::string home;
  SQLFileloader loader;
};

TEST_F(SqlFiles, TextRules) {
  const std::string want = "select id, name as 名称 from $$table$$ order by id";
  // The GBK file and the marked UTF-8 file must give the same text. The third ends in a lone high
  // byte, which forms no pair and must come through unchanged.
  struct Row {
    const char* file;
    std::string want;
  } rows[] = {
      {"names_gbk.sql", want},
      {"names_bom.sql", want},
      {"last_high.sql", "select 1 \xb0"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.file);
    auto [text, err] = loader.GetSQL("", row.file);
    EXPECT_FALSE(err) << err.Error();
    EXPECT_EQ(text, row.want);
  }
}

TEST_F(SqlFiles, GBKThatDoesNotConvertIsRefusedByName) {
  auto [text, err] = loader.GetSQL("", "broken_gbk.sql");
  ASSERT_TRUE(err);
  // The message has to name the file, and no partly converted text may come with it.
  EXPECT_NE(err.Error().find("broken_gbk.sql"), std::string::npos) << err.Error();
  EXPECT_EQ(text, "");
}

TEST_F(SqlFiles, NamesLeavingTheDirectoriesAreRefused) {
  // No step up at all, not even one that comes back in.
  for (const char* name : {"../README.md", "/etc/passwd", "a/../../x.sql", "..\\x.sql", "../dbs/names_gbk.sql",
                           "nosuch/../names_gbk.sql"}) {
    SCOPED_TRACE(name);
    auto [text, err] = loader.GetSQL("", name);
    EXPECT_TRUE(err);
  }
  // The same file that was refused above through ".." is found by its plain name, so the refusals
  // come from the spelling.
  EXPECT_FALSE(loader.GetSQL("", "names_gbk.sql").second);
}

// The plugin list beside the home is no statement file: not through a
// link inside the home, not relative to the working directory when no
// home is configured.
TEST(SqlFileloader, LinksOutOfTheHomeAndNoHomeReadNothing) {
  const auto dir = std::filesystem::temp_directory_path() / ("dbs_sqllink_" + std::to_string(getpid()));
  std::filesystem::create_directories(dir / "home");
  // The temporary stream closes at the end of the statement, so the content is on disk before the
  // loader looks.
  std::ofstream(dir / "appconf.json") << R"({"connstring":"u:pw@tcp(h)/d"})";
  std::filesystem::create_symlink(dir / "appconf.json", dir / "home" / "conf.sql");
  SQLFileloader homed;
  homed.ReloadConf(wrapper::NewSVFromBuf(R"({"home":")" + (dir / "home").string() + R"("})").first);
  auto [linked, lerr] = homed.GetSQL("", "conf.sql");
  EXPECT_EQ(linked, "");
  EXPECT_EQ(lerr.Error(), "非法的SQL文件名[conf.sql]");
  SQLFileloader homeless;
  // The working directory belongs to the whole process, so it is restored right after the lookup,
  // before any check.
  const auto cwd = std::filesystem::current_path();
  std::filesystem::current_path(dir);
  auto [plain, perr] = homeless.GetSQL("", "appconf.json");
  std::filesystem::current_path(cwd);
  EXPECT_EQ(plain, "");
  EXPECT_EQ(perr.Error(), "非法的SQL文件名[appconf.json]");
  std::filesystem::remove_all(dir);
}

TEST(SqlFileloader, CachedUntilReloadAndTypesPickTheirDirectory) {
  const auto dir = std::filesystem::temp_directory_path() / ("dbs_sql_" + std::to_string(getpid()));
  std::filesystem::create_directories(dir / "typed");
  auto write = [&](const std::filesystem::path& p, const std::string& text) { std::ofstream(p) << text; };
  write(dir / "q.sql", "select 1");
  write(dir / "typed" / "q.sql", "select 2");
  SQLFileloader loader;
  // Both directories hold a q.sql with different text, so the answer shows which one was used.
  loader.ReloadConf(wrapper::NewSVFromBuf(R"({"home":")" + dir.string() + R"(/","typemap":{"t":")" +
                                          (dir / "typed").string() + R"(/"}})").first);
  EXPECT_EQ(loader.GetSQL("", "q.sql").first, "select 1");
  EXPECT_EQ(loader.GetSQL("t", "q.sql").first, "select 2");
  // The name points at a file that exists in the home, but neither the type's directory nor the
  // home accepts a step up.
  EXPECT_EQ(loader.GetSQL("t", "../q.sql").first, "");
  write(dir / "q.sql", "select 3");
  // The file already says "select 3"; the old text proves that the cache answered.
  EXPECT_EQ(loader.GetSQL("", "q.sql").first, "select 1");
  loader.Reload();
  EXPECT_EQ(loader.GetSQL("", "q.sql").first, "select 3");
  // A type without an entry in the map falls back to the home.
  EXPECT_EQ(loader.GetSQL("nosuchtype", "q.sql").first, "select 3");
  std::filesystem::remove_all(dir);
}

// Every spelling of one file is one cache entry, and names or types
// longer than any file's are refused before anything is looked up.
TEST(SqlFileloader, TheCacheIsKeyedByTheFileAndNamesAreBounded) {
  const auto dir = std::filesystem::temp_directory_path() / ("dbs_sqlkey_" + std::to_string(getpid()));
  std::filesystem::create_directories(dir / "sub");
  std::ofstream(dir / "one.sql") << "select 1";
  SQLFileloader loader;
  loader.ReloadConf(wrapper::NewSVFromBuf(R"({"home":")" + dir.string() + R"("})").first);
  std::string dots;
  // 200 times "./" plus the name makes 407 bytes, within the limit of 1024, so this spelling is
  // accepted and must share the entry.
  for (int i = 0; i < 200; i++) dots += "./";
  const std::vector<std::string> names = {"one.sql", "./one.sql", "sub/../one.sql", dots + "one.sql"};
  for (const std::string& name : names) {
    SCOPED_TRACE(name.substr(0, 40));
    auto [text, err] = loader.GetSQL("", name);
    if (name.find("..") != std::string::npos) {
      EXPECT_TRUE(err);
      continue;
    }
    EXPECT_FALSE(err) << err.Error();
    EXPECT_EQ(text, "select 1");
  }
  // Three spellings were accepted and led to one entry; the refused one added none.
  EXPECT_EQ(loader.CachedEntries(), 1u);
  auto [ln, lerr] = loader.GetSQL("", std::string(SQLFileloader::kMaxNameBytes + 1, 'a'));
  EXPECT_EQ(lerr.Error().rfind("非法的SQL文件名[aaaa", 0), 0u) << lerr.Error();
  // The name was 1025 bytes long, so a short message shows that only its start is repeated.
  EXPECT_LT(lerr.Error().size(), 200u);
  auto [lt, terr] = loader.GetSQL(std::string(SQLFileloader::kMaxTypeBytes + 1, 't'), "one.sql");
  EXPECT_TRUE(terr);
  // The overlong name and type were refused before the cache was asked, so the count has not
  // moved.
  EXPECT_EQ(loader.CachedEntries(), 1u);
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace dbs
