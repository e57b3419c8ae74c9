/*
 * Runs FileHandler against real files in a temporary directory and checks status, headers and body
 * through a ResponseRecorder. The fixture fills the tree before each test and fixes the files'
 * modification times, so that dates in headers and listings can be compared as literal text. A
 * second temporary directory holds a file that is reachable only through a symbolic link. Tests
 * change the fixture's handler in place to switch listings, format or gate, and the change lasts
 * until that test ends.
 */
#include "hux/goutils/httpfs/file_handler.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>

#include "corekit/files.h"
#include "corekit/files_testing.h"
#include "hux/goutils/httpfs/dir_list.h"
#include "platform/httpserver/http_date.h"
#include "platform/httpserver/response_recorder.h"

namespace httpfs {
namespace {

using httpserver::NewRequest;
using httpserver::ResponseRecorder;

// 2021-06-01 08:00:00 UTC
constexpr time_t kMtime = 1622534400;

// Each test gets its own tree and handler. dir_ is the served root; outside_ lies beside it and
// holds the target of leak.txt.
class FileServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Listings print local time, so the zone is pinned before any request; tzset makes the C
    // library take up the new value.
    setenv("TZ", "UTC", 1);
    tzset();
    put("a.txt", "0123456789");
    put("c.txt", "ccc");
    put("empty.txt", "");
    put("b/inner.txt", "inner");
    put("idx/index.html", "<p>index</p>");
    put("a&b.txt", "amp");
    // A symbolic link may be made before its target exists, so the order of this line and the
    // write of secret.txt does not matter. leak.txt leaves the root, while alias.txt stays inside
    // it.
    std::filesystem::create_symlink(outside_.path() + "/secret.txt", dir_.path() + "/leak.txt");
    std::filesystem::create_symlink(dir_.path() + "/c.txt", dir_.path() + "/alias.txt");
    corekit::RewriteFile(outside_.path() + "/secret.txt", "secret");
    handler_ = FileServer(Dir(dir_.path()), 0);
  }

  // Creates the parent directories, writes the file and only then sets its time, since writing
  // would move the time again. An error that converts to true means failure, hence ASSERT_FALSE.
  void put(const std::string& name, const std::string& data) {
    std::string path = dir_.path() + "/" + name;
    ASSERT_FALSE(corekit::ForceCreateFilePath(path));
    ASSERT_FALSE(corekit::RewriteFile(path, data));
    touch(path);
  }

  static void touch(const std::string& path) {
    // The two entries are access and modification time. AT_SYMLINK_NOFOLLOW changes a link's own
    // time and leaves its target alone, which matters because listings describe links as
    // themselves.
    timespec times[2] = {{kMtime, 0}, {kMtime, 0}};
    utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW);
  }

  // Calls the handler directly, with no socket involved, and returns a new recorder for each
  // request, so replies can be compared side by side.
  ResponseRecorder get(std::string_view target, std::initializer_list<std::pair<const char*, std::string>> headers = {},
                       std::string_view method = "GET") {
    ResponseRecorder w;
    httpserver::Request r = NewRequest(method, target);
    for (const auto& [k, v] : headers) r.Header.Set(k, v);
    handler_->ServeHTTP(w, r);
    return w;
  }

  corekit::TempDir dir_;
  corekit::TempDir outside_;
  std::shared_ptr<FileHandler> handler_;
};

TEST_F(FileServerTest, RedirectsToCanonicalPathsKeepingTheQuery) {
  // The rows cover a directory without its slash, the same with a query, a file with a slash too
  // many, and an index page asked for by name.
  struct {
    const char* target;
    const char* location;
  } rows[] = {{"/b", "b/"}, {"/b?x=1", "b/?x=1"}, {"/a.txt/", "../a.txt"}, {"/idx/index.html", "./"}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.target);
    ResponseRecorder w = get(row.target);
    EXPECT_EQ(w.Code, 301);
    EXPECT_EQ(w.Sent().Get("Location"), row.location);
  }
}

TEST_F(FileServerTest, FilesIndexPagesListingSwitchAndErrors) {
  ResponseRecorder file = get("/a.txt");
  EXPECT_EQ(file.Code, 200);
  EXPECT_EQ(file.Body, "0123456789");
  EXPECT_EQ(file.Sent().Get("Content-Type"), "text/plain; charset=utf-8");
  EXPECT_EQ(file.Sent().Get("Content-Length"), "10");
  EXPECT_EQ(file.Sent().Get("Accept-Ranges"), "bytes");
  EXPECT_EQ(file.Sent().Get("Last-Modified"), "Tue, 01 Jun 2021 08:00:00 GMT");

  // HEAD answers with the length of the file but no body.
  ResponseRecorder head = get("/a.txt", {}, "HEAD");
  EXPECT_EQ(head.Body, "");
  EXPECT_EQ(head.Sent().Get("Content-Length"), "10");

  EXPECT_EQ(get("/idx/").Body, "<p>index</p>");
  EXPECT_EQ(get("/missing").Body, "404 page not found\n");
  // Cleaning drops the leading ".." elements, so this looks for etc/passwd under the served root
  // and finds nothing there.
  EXPECT_EQ(get("/../../etc/passwd").Code, 404);
  // Names longer than a file system allows: one element, or the whole path.
  std::string deep = "/b";
  // Each element is 99 bytes long and allowed by itself, but 50 of them with their slashes after
  // "/b" make 5002 bytes, above the 4096 of PATH_MAX on Linux. The 256 and 300 byte names break
  // the limit of 255 for one element instead. All end as ENAMETOOLONG, which IsNotExist counts as
  // missing.
  for (int i = 0; i < 50; i++) deep += "/" + std::string(99, 'd');
  for (const std::string& name : {"/" + std::string(256, 'n'), "/b/" + std::string(300, 'n'), deep}) {
    SCOPED_TRACE(name.size());
    ResponseRecorder w = get(name);
    EXPECT_EQ(w.Code, 404);
    EXPECT_EQ(w.Body, "404 page not found\n");
  }

  // The switch affects listings alone: the file inside the same directory is still served below.
  handler_->ListFiles = false;
  ResponseRecorder dir = get("/b/");
  EXPECT_EQ(dir.Code, 404);
  EXPECT_EQ(dir.Body, "404 not found\n");
  EXPECT_EQ(get("/b/inner.txt").Body, "inner");

  // A handler built by hand has a null Root, and its body text tells this 404 apart from the one
  // for a missing file.
  FileHandler none;
  ResponseRecorder w;
  auto r = NewRequest("GET", "/x");
  none.ServeHTTP(w, r);
  EXPECT_EQ(w.Body, "404 fs page not found\n");
}

TEST_F(FileServerTest, LinksLeavingTheRootAreRefused) {
  ResponseRecorder leak = get("/leak.txt");
  EXPECT_EQ(leak.Code, 403);
  EXPECT_EQ(leak.Body, "403 Forbidden\n");
  // A link is fine as long as its real path stays under the root.
  EXPECT_EQ(get("/alias.txt").Body, "ccc");
}

TEST_F(FileServerTest, NulInThePathIsABadRequest) {
  // In "/%00/../a.txt" cleaning would remove the NUL together with its element and leave "/a.txt",
  // so these rows hold only if the check runs on the path before it is cleaned.
  for (const char* target : {"/a.txt%00", "/a.txt%00.html", "/%00", "/b%00/inner.txt", "/b/%00/../inner.txt", "/%00/../a.txt"}) {
    SCOPED_TRACE(target);
    ResponseRecorder w = get(target);
    EXPECT_EQ(w.Code, 400);
    EXPECT_EQ(w.Body, "400 Bad Request\n");
  }
  // Other control characters are legal in file names, so this one goes on to the lookup and is
  // merely not found.
  EXPECT_EQ(get("/a.txt%01").Code, 404);
}

// A route with no root must not fall back to the working directory, where
// the plugin list with its passwords lives.
TEST_F(FileServerTest, NoRootServesNothing) {
  // Moves into the tree that does hold a.txt, so that a fallback to the working directory would
  // find it and fail the test. The working directory belongs to the whole process and is put back
  // at the end.
  const auto cwd = std::filesystem::current_path();
  std::filesystem::current_path(dir_.path());
  // Dir gives a file system object even for an empty root, so the null check in serveFile passes
  // and the 403 comes from the EACCES of Open.
  handler_ = FileServer(Dir(""), 0);
  for (const char* target : {"/a.txt", "/", "/b/inner.txt", "/../a.txt"}) {
    SCOPED_TRACE(target);
    ResponseRecorder w = get(target);
    EXPECT_EQ(w.Code, 403);
    EXPECT_EQ(w.Body, "403 Forbidden\n");
  }
  std::filesystem::current_path(cwd);
}

TEST_F(FileServerTest, Ranges) {
  // The file has 10 bytes, positions 0 to 9. An end past the file is cut, so 8-30 gives 8-9, and a
  // suffix longer than the file gives all of it. A start past the end is a 416 that names the
  // size, while a malformed header is a 416 without Content-Range. "0-9,0-9" asks for 20 bytes,
  // more than the file has, and gets the plain file with 200. Empty list elements are skipped, and
  // an empty file can satisfy no range.
  struct {
    const char* file;
    const char* range;
    int code;
    const char* contentRange;
    const char* body;
  } rows[] = {
      {"/a.txt", "bytes=0-0", 206, "bytes 0-0/10", "0"},
      {"/a.txt", "bytes=3-", 206, "bytes 3-9/10", "3456789"},
      {"/a.txt", "bytes=-4", 206, "bytes 6-9/10", "6789"},
      {"/a.txt", "bytes=-40", 206, "bytes 0-9/10", "0123456789"},
      {"/a.txt", "bytes=8-30", 206, "bytes 8-9/10", "89"},
      {"/a.txt", "bytes=20-30", 416, "bytes */10", "invalid range: failed to overlap\n"},
      {"/a.txt", "bytes=0-9,0-9", 200, "", "0123456789"},
      {"/a.txt", "bytes=--5", 416, "", "invalid range\n"},
      {"/a.txt", "bytes=5-2", 416, "", "invalid range\n"},
      {"/a.txt", "bytes=5", 416, "", "invalid range\n"},
      {"/a.txt", "items=0-1", 416, "", "invalid range\n"},
      {"/a.txt", "bytes= , 2-2", 206, "bytes 2-2/10", "2"},
      {"/empty.txt", "bytes=0-", 416, "bytes */0", "invalid range: failed to overlap\n"},
      {"/empty.txt", "bytes=-5", 416, "bytes */0", "invalid range: failed to overlap\n"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(std::string(row.file) + " " + row.range);
    ResponseRecorder w = get(row.file, {{"Range", row.range}});
    EXPECT_EQ(w.Code, row.code);
    EXPECT_EQ(w.Sent().Get("Content-Range"), row.contentRange);
    EXPECT_EQ(w.Body, row.body);
  }
}

TEST_F(FileServerTest, SeveralRangesAreOneMultipartBody) {
  ResponseRecorder w = get("/a.txt", {{"Range", "bytes=0-1, 7-"}});
  EXPECT_EQ(w.Code, 206);
  std::string type = w.Sent().Get("Content-Type");
  const std::string prefix = "multipart/byteranges; boundary=";
  ASSERT_EQ(type.compare(0, prefix.size(), prefix), 0);
  // The boundary is taken from the reply, so the test depends on its being the same in header and
  // body, not on its value.
  std::string b = type.substr(prefix.size());
  EXPECT_EQ(w.Body, "--" + b + "\r\nContent-Range: bytes 0-1/10\r\nContent-Type: text/plain; charset=utf-8\r\n\r\n01" +
                        "\r\n--" + b + "\r\nContent-Range: bytes 7-9/10\r\nContent-Type: text/plain; charset=utf-8\r\n\r\n789" +
                        "\r\n--" + b + "--\r\n");
  // The length counts the part headers and separators too, not just the 5 bytes of file data.
  EXPECT_EQ(w.Sent().Get("Content-Length"), std::to_string(w.Body.size()));
}

TEST_F(FileServerTest, Preconditions) {
  // These are the time set by touch and one second before it, the smallest step an HTTP date can
  // show.
  const std::string mod = "Tue, 01 Jun 2021 08:00:00 GMT";
  const std::string before = "Tue, 01 Jun 2021 07:59:59 GMT";
  // The gate runs before serveFile, so the tag is already among the reply headers when the
  // conditions are checked against it.
  handler_->OnAcceptRequest = [](httpserver::ResponseWriter& w, httpserver::Request&) {
    w.Header().Set("Etag", "\"v1\"");
    return true;
  };
  // A matching If-None-Match gives 304 for GET but 412 for POST. It ignores the weak mark, so
  // W/"v1" equals "v1", whereas If-Match needs a strong tag and refuses W/"v1". A date that does
  // not parse is ignored, hence 200 for "junk".
  struct {
    const char* name;
    const char* method;
    const char* header;
    std::string value;
    int code;
  } rows[] = {
      {"none-match star", "GET", "If-None-Match", "*", 304},
      {"none-match star post", "POST", "If-None-Match", "*", 412},
      {"none-match weak tag", "GET", "If-None-Match", "\"x\", W/\"v1\"", 304},
      {"none-match other tag", "GET", "If-None-Match", "\"x\"", 200},
      {"modified since mtime", "GET", "If-Modified-Since", mod, 304},
      {"modified since earlier", "GET", "If-Modified-Since", before, 200},
      {"modified since junk", "GET", "If-Modified-Since", "junk", 200},
      {"unmodified since earlier", "GET", "If-Unmodified-Since", before, 412},
      {"unmodified since mtime", "GET", "If-Unmodified-Since", mod, 200},
      {"match other", "GET", "If-Match", "\"v2\"", 412},
      {"match own", "GET", "If-Match", "\"v1\"", 200},
      {"match weak is no match", "GET", "If-Match", "W/\"v1\"", 412},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    ResponseRecorder w = get("/a.txt", {{row.header, row.value}}, row.method);
    EXPECT_EQ(w.Code, row.code);
    if (row.code == 304) {
      EXPECT_FALSE(w.Sent().Has("Content-Type"));
      EXPECT_FALSE(w.Sent().Has("Content-Length"));
      EXPECT_FALSE(w.Sent().Has("Last-Modified"));  // an ETag is set
      EXPECT_EQ(w.Body, "");
    }
  }
  // The range is honoured only if If-Range still describes the file, by date or by tag; otherwise
  // the whole file comes back with 200.
  EXPECT_EQ(get("/a.txt", {{"Range", "bytes=0-0"}, {"If-Range", mod}}).Code, 206);
  EXPECT_EQ(get("/a.txt", {{"Range", "bytes=0-0"}, {"If-Range", before}}).Code, 200);
  EXPECT_EQ(get("/a.txt", {{"Range", "bytes=0-0"}, {"If-Range", "\"v1\""}}).Code, 206);
  // Directories answer If-Modified-Since by their own time. put does not touch "b" itself, which
  // keeps the time it was created, so the date sent has to be later than that.
  EXPECT_EQ(get("/b/", {{"If-Modified-Since", "Tue, 01 Jun 2031 08:00:00 GMT"}}).Code, 304);
}

TEST_F(FileServerTest, HtmlAndJsonListings) {
  // put has fixed the times of regular files only; this covers the directories and the links as
  // well.
  for (const char* n : {"/b", "/alias.txt", "/leak.txt", "/a&b.txt", "/empty.txt", "/idx", ""}) touch(dir_.path() + n);
  ResponseRecorder html = get("/");
  EXPECT_EQ(html.Sent().Get("Content-Type"), "text/html; charset=utf-8");
  EXPECT_EQ(html.Sent().Get("Cache-Control"), "no-cache;no-store");
  EXPECT_FALSE(html.Sent().Has("Last-Modified"));
  const std::string row =
      "<div class=\"fs-row fs-filerow\"><div class=\"fs-col-xs50 fs-lable-file\"><a href=\"a&b.txt\">a&amp;b.txt</a>"
      "</div> <div class=\"fs-col-xs20 fs-lable-size\">3 B</div> <div class=\"fs-col-xs20 fs-lable-modtime\">"
      "2021-06-01 08:00:00</div></div>";
  EXPECT_NE(html.Body.find(row), std::string::npos) << html.Body;
  // This row directly follows the opening tags, which shows that the root has no parent row and
  // that directories precede files. The two blanks stand where size and time are left empty.
  EXPECT_NE(html.Body.find("<body><pre>\n<div class=\"fs-row fs-dirrow\"><div class=\"fs-col-xs50 fs-lable-file\">"
                           "<a href=\"b/\">b/</a></div>  </div>"),
            std::string::npos);
  EXPECT_EQ(html.Body.find(">..</a>"), std::string::npos);  // no parent row at the root
  EXPECT_EQ(html.Body.substr(html.Body.size() - 14), "</pre></body>\n");

  handler_->listtype = 1;
  ResponseRecorder json = get("/b/");
  EXPECT_EQ(json.Sent().Get("Content-Type"), "application/json; charset=utf-8");
  EXPECT_EQ(json.Body,
            "[{\"url\":\"../\", \"type\":0, \"name\":\"..\"},"
            "{\"url\":\"inner.txt\",\"type\":1, \"name\":\"inner.txt\",\"szie\":5, \"modtime\":\"2021-06-01 08:00:00\"}]");
  ResponseRecorder root = get("/");
  // Position 1 is right behind the opening bracket.
  EXPECT_EQ(root.Body.find("{\"url\":\"b/\",\"type\":0, \"name\":\"b/\"}"), 1u);  // directories first
  EXPECT_NE(root.Body.find("{\"url\":\"a&b.txt\",\"type\":1, \"name\":\"a&amp;b.txt\","), std::string::npos);
  EXPECT_LT(root.Body.find("\"a.txt\""), root.Body.find("\"c.txt\""));
}

TEST_F(FileServerTest, JsonListingNamesStayValidJson) {
  // The name holds a double quote, a backslash and the byte 1; the hex escape ends at the dot,
  // which is no hex digit.
  put("sub/q\"\\\x01.txt", "x");
  handler_->listtype = 1;
  ResponseRecorder w = get("/sub/");
  EXPECT_NE(w.Body.find("\"url\":\"q%22%5C%01.txt\""), std::string::npos) << w.Body;
  EXPECT_NE(w.Body.find("\"name\":\"q&#34;\\\\\\u0001.txt\""), std::string::npos) << w.Body;
}

TEST(HumanFilesize, Units) {
  // The rows sit on the edges of the units: 1048576 is not more than one MB and stays in KB, while
  // one byte more moves up and rounds to 1.00.
  struct {
    int64_t size;
    const char* text;
  } rows[] = {{0, "0 B"},           {1024, "1024 B"},         {1536, "1.50 KB "},
              {1048576, "1024.00 KB "}, {1048577, "1.00 MB "}, {int64_t(5) << 40, "5.00 TB "}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.size);
    EXPECT_EQ(HumanFilesize(row.size), row.text);
  }
}

}  // namespace
}  // namespace httpfs
