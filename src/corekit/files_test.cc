/*
 * Checks the path helpers against tables of inputs and wanted texts, and the file and line helpers
 * against real files and in-memory streams. Tests that touch the disk use a fixture with a
 * temporary directory and build their paths below it. The stream tests share Collect, which
 * gathers the pieces and checks their indexes on the way.
 */
#include "corekit/files.h"
#include "corekit/files_testing.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <sstream>

namespace corekit {
namespace {

struct TextCase {
  std::string in;
  std::string want;
};

TEST(CorekitPaths, PathBase) {
  for (const auto& c : std::vector<TextCase>{
           {"a/b/", "b"}, {"///", "/"}, {"", "."}, {"a\\b/c.txt", "c.txt"}, {"dir\\", "dir"}, {"x", "x"}}) {
    // Adds the input to a failure message, since all rows share one check.
    SCOPED_TRACE(c.in);
    EXPECT_EQ(PathBase(c.in), c.want);
  }
}

TEST(CorekitPaths, ExtractFilePath) {
  for (const auto& c : std::vector<TextCase>{{"c:\\data\\x.txt", "c:/data"},
                                             {"a//b/../c/f", "a/c"},
                                             {"f", "."},
                                             {"/f", "/"},
                                             {"a/b/", "a/b"},
                                             {"", "."},
                                             {"../../x", "../.."}}) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(ExtractFilePath(c.in), c.want);
  }
}

TEST(CorekitPaths, ExtractFileNameWithOutPathAndExt) {
  for (const auto& c : std::vector<TextCase>{
           {"/usr/bin/prog.exe", "prog"}, {"a.b.c", "a.b"}, {".hidden", ""}, {"dir.d\\name", "name"}}) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(ExtractFileNameWithOutPathAndExt(c.in), c.want);
  }
}

TEST(CorekitPaths, ProgramDirectoryIsAbsolute) {
  ASSERT_FALSE(ProcessArgs().empty());
  std::string dir = GetCurrentDirectory();
  ASSERT_FALSE(dir.empty());
  EXPECT_EQ(dir[0], '/');
  EXPECT_EQ(dir, CleanPath(dir));
  // The directory joined with the program's base name must lead back to the running file.
  EXPECT_TRUE(std::filesystem::exists(dir + "/" + PathBase(ProcessArgs()[0])));
}

class CorekitFiles : public ::testing::Test {
 protected:
  TempDir tmp_;
  // Initialised from tmp_, which must therefore stay declared before it.
  const std::string& dir_ = tmp_.path();
};

TEST_F(CorekitFiles, CreateWriteReadAndExistence) {
  std::string file = dir_ + "/a/b/c.txt";
  // Two empty errors compare equal because both hold a null pointer, so this demands absence
  // without an error.
  EXPECT_EQ(PathExists(file), std::make_pair(false, Error()));
  EXPECT_FALSE(FileIsExists(file));
  ASSERT_FALSE(ForceCreateFilePath(file));
  // Only the directory part exists now; RewriteFile makes the file itself.
  EXPECT_TRUE(FileIsExists(dir_ + "/a/b"));
  ASSERT_FALSE(RewriteFile(file, "hello"));
  EXPECT_EQ(PathExists(file).first, true);
  EXPECT_EQ(ReadFile(file).first, "hello");

  // Created again over a file: the failure is reported.
  EXPECT_FALSE(ForceCreatePath(file + "/sub"));
  // file is a plain file, so nothing can be made below it. The message names the directory part,
  // without the x.
  Error err = ForceCreateFilePath(file + "/sub/x");
  EXPECT_EQ(err.Error(), "mkdir " + file + "/sub: Not a directory");

  auto [data, rerr] = ReadFile(dir_ + "/missing");
  EXPECT_EQ(rerr.Error(), "open " + dir_ + "/missing: No such file or directory");
}

TEST_F(CorekitFiles, NewFileFromReaderCopiesEverything) {
  // With the tail this makes 3004 bytes, read in chunks of 1024, 1024 and 956; the last read also
  // meets the end of input.
  std::string big(3000, 'x');
  big += "tail";
  std::istringstream in(big);
  auto [n, err] = NewFileFromReader(dir_ + "/copy", in);
  EXPECT_FALSE(err);
  EXPECT_EQ(n, static_cast<int64_t>(big.size()));
  EXPECT_EQ(ReadFile(dir_ + "/copy").first, big);
}

// Returns the pieces seen, a refused one included, while *count gets the accepted ones only. A
// stop_at that does not occur reads to the end.
std::vector<std::string> Collect(std::istream& in, const std::string& stop_at, int64_t* count) {
  std::vector<std::string> seen;
  auto [n, err] = ReadPerLine(in, [&](int64_t i, std::string_view line) {
    // seen grows by one per call, so its size is the index due next.
    EXPECT_EQ(i, static_cast<int64_t>(seen.size()));
    seen.emplace_back(line);
    return line != stop_at;
  });
  EXPECT_FALSE(err);
  *count = n;
  return seen;
}

TEST(CorekitReadPerLine, LinesAndStop) {
  int64_t n = 0;
  std::istringstream all("a\r\nb\n\nc");
  // The empty third line equals stop_at and is refused: three pieces seen, two accepted.
  EXPECT_EQ(Collect(all, "", &n), (std::vector<std::string>{"a", "b", ""}));
  EXPECT_EQ(n, 2);
  std::istringstream again("a\r\nb\n\nc");
  EXPECT_EQ(Collect(again, "none", &n), (std::vector<std::string>{"a", "b", "", "c"}));
  EXPECT_EQ(n, 4);
  std::istringstream stop("a\r\nb\n\nc");
  Collect(stop, "b", &n);
  // b has index 1 and is refused, so only a counts.
  EXPECT_EQ(n, 1);
}

TEST(CorekitReadPerLine, LongLinesArriveInPieces) {
  int64_t n = 0;
  // A CR LF straddling the piece boundary still ends the line.
  std::istringstream crlf(std::string(1095, 'x') + "\r\nnext");
  auto pieces = Collect(crlf, "none", &n);
  // The 1095 letters and the CR fill one piece of 1096 bytes. The CR is held back, and the next
  // call joins it with the LF into an empty line.
  ASSERT_EQ(pieces.size(), 3u);
  EXPECT_EQ(pieces[0].size(), 1095u);
  EXPECT_EQ(pieces[1], "");
  EXPECT_EQ(pieces[2], "next");

  std::istringstream longline(std::string(2500, 'y'));
  pieces = Collect(longline, "none", &n);
  // 2500 bytes split into 1096, 1096 and 308, the last closed by the end of input.
  ASSERT_EQ(pieces.size(), 3u);
  EXPECT_EQ(pieces[0].size(), 1096u);
  EXPECT_EQ(pieces[2].size(), 2500u - 2 * 1096u);
}

TEST_F(CorekitFiles, ReadPerLineFileFromOffset) {
  ASSERT_FALSE(RewriteFile(dir_ + "/f", "one\ntwo\nthree\n"));
  std::vector<std::string> seen;
  // Offset 4 skips "one" and its LF; indexes still start at 0 from there.
  auto [n, err] = ReadPerLineFile(dir_ + "/f", 4, [&](int64_t, std::string_view line) {
    seen.emplace_back(line);
    return true;
  });
  EXPECT_FALSE(err);
  EXPECT_EQ(n, 2);
  EXPECT_EQ(seen, (std::vector<std::string>{"two", "three"}));
  // This visitor accepts everything, so a count of 0 shows that it was not called.
  auto [n2, err2] = ReadPerLineFile(dir_ + "/none", 0, [](int64_t, std::string_view) { return true; });
  EXPECT_EQ(n2, 0);
  EXPECT_EQ(err2.Code(), ENOENT);
}

}  // namespace
}  // namespace corekit
