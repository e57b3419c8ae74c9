/*
 * Checks the JSON text of handles, the files saved from them and their CSV form. Each file test
 * works in a fresh temporary directory that is removed afterwards, and counting its entries shows
 * whether a temporary file was left. Failures are provoked for real, by a missing directory and by
 * a lowered file size limit.
 */
#include <sys/resource.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>

#include "hux/MyProj/wrapper/super_value.h"
#include "hux/MyProj/wrapper/sv_testing.h"
#include "qvsvalue/value_file.h"

namespace wrapper {
namespace {

TEST(SuperValueJson, EscapesAndIndentation) {
  SuperValue v = SV(R"({"名":"é"})");
  EXPECT_EQ(v.AsJSONBytes(true), R"({"\u540D":"\u00E9"})");
  EXPECT_EQ(v.AsJSONString(false), "{\r\n  \"名\":\"é\"\r\n}");
  EXPECT_EQ(v.AsJSONBytesEx(false, false), R"({"名":"é"})");
  EXPECT_EQ(v.AsJSONStringEx(true, true), "{\r\n  \"\\u540D\":\"\\u00E9\"\r\n}");
  // Position 3 does not exist, and a handle without a node gives empty text.
  EXPECT_EQ(v.ValueByIndex(3).AsJSONBytesEx(false, false), "");
  EXPECT_EQ(qvvalueAsJsonBytes(nullptr, true, true), "");
}

class SuperValueFile : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the final name over the X characters, so this must be a writable array and
    // not a pointer to a literal.
    char tmpl[] = "/tmp/svfileXXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  std::string Read(const std::string& path) { return qvsvalue::ReadFile(path).first; }
  size_t Entries() {
    return static_cast<size_t>(std::distance(std::filesystem::directory_iterator(dir_), {}));
  }

  std::string dir_;
};

TEST_F(SuperValueFile, WritesExactlyTheJson) {
  const std::string path = dir_ + "/a.json";
  // An Error reads as true when something failed, so ASSERT_FALSE means that the save worked.
  ASSERT_FALSE(SV(R"({"a":1})").SaveFile(path, false));
  EXPECT_EQ(Read(path), R"({"a":1})");
  ASSERT_FALSE(SV(R"({"é":1})").SaveFile2(path, false, true));
  EXPECT_EQ(Read(path), R"({"\u00E9":1})");
  // The flags are bom, escape and indent, in that order; the mark is the three bytes EF BB BF
  // ahead of the text.
  ASSERT_FALSE(Value2File(SV("[1]").Val(), path, true, false, true));
  EXPECT_EQ(Read(path), "\xEF\xBB\xBF[\r\n  1\r\n]");
  EXPECT_EQ(Entries(), 1u);  // no temporary file is left behind
}

TEST_F(SuperValueFile, MissingDirectoryCreatesNothing) {
  corekit::Error err = SV("{}").SaveFile(dir_ + "/no/a.json", true);
  ASSERT_TRUE(err);
  EXPECT_EQ(err.Error(), "open " + dir_ + "/no/a.json: No such file or directory");
  EXPECT_EQ(Entries(), 0u);
}

// A write that fails half way leaves the previous file whole.
TEST_F(SuperValueFile, FailedWriteKeepsThePreviousFile) {
  const std::string path = dir_ + "/conf.json";
  ASSERT_FALSE(SV(R"({"old":1})").SaveFile(path, false));
  ::chmod(path.c_str(), 0640);
  // In compact form this is 16001 bytes, far above the limit of 100 set below.
  SuperValue big = NewSVArray();
  for (int i = 0; i < 2000; i++) big.ArrayAppendValue(std::string("entry"));

  struct rlimit saved;
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
  // By default SIGXFSZ ends the process. When it is ignored, write fails with an error that the
  // code can return.
  auto* oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = saved;
  // Lowering just the soft limit lets the process raise it again without extra rights.
  small.rlim_cur = 100;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  corekit::Error err = big.SaveFile(path, false);
  ::setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, oldHandler);

  // The limit and the handler are restored before this point because a failing ASSERT leaves the
  // function at once.
  ASSERT_TRUE(err);
  // rfind with position 0 tests for a prefix, leaving the system's own message open.
  EXPECT_EQ(err.Error().rfind("write " + path + ": ", 0), 0u) << err.Error();
  EXPECT_EQ(Read(path), R"({"old":1})");
  EXPECT_EQ(Entries(), 1u);

  ASSERT_FALSE(SV(R"({"new":1})").SaveFile(path, false));
  struct stat st;
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);  // a rewrite keeps the file's mode
}

TEST_F(SuperValueFile, SymbolicLinksAreWrittenThrough) {
  const std::string target = dir_ + "/real.json";
  const std::string link = dir_ + "/link.json";
  ASSERT_FALSE(SV("1").SaveFile(target, false));
  std::filesystem::create_symlink(target, link);
  ASSERT_FALSE(SV("2").SaveFile(link, false));
  // Renaming onto the link's own path would have replaced the link with a plain file.
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  EXPECT_EQ(Read(target), "2");
}

// The second row has two values under a single column, as the header comes from the first record
// alone. In "[5]" the element has no members, so header and row are both empty lines. An object
// works like an array, its members being the records.
TEST(SuperValueCsv, RecordsUnderTheFirstHeader) {
  struct Case {
    const char* json;
    const char* want;
  } cases[] = {
      {R"([{"a":1,"b":"x"},{"a":2,"b":"y"}])", "a,b\r\n1,x\r\n2,y\r\n"},
      {R"([{"a":1},{"b":2,"c":3}])", "a\r\n1\r\n2,3\r\n"},
      {"[]", ""},
      {"[5]", "\r\n\r\n"},
      {R"({"r1":{"k":"a,b"},"r2":{"k":[1]}})", "k\r\na,b\r\n[\r\n  1\r\n]\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    EXPECT_EQ(SV(c.json).ArrayAsCsv(","), c.want);
  }
}

}  // namespace
}  // namespace wrapper
