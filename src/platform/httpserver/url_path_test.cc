/*
 * Pins down path cleaning, escaping and query parsing, then the request and header types that
 * servers use along with them. The inputs are mostly edge cases, such as climbing above the root,
 * cut-off escapes and repeated keys. Each test builds its own values, so none depends on another.
 */
#include "platform/httpserver/url_path.h"

#include <gtest/gtest.h>

#include "platform/httpserver/header_map.h"
#include "platform/httpserver/request.h"

namespace httpserver {
namespace {

TEST(UrlPath, CleanKeepsTheTrailingSlashAndRoots) {
  struct {
    const char* in;
    const char* out;
  } rows[] = {{"", "/"},          {"a/b", "/a/b"},      {"//a//b/", "/a/b/"}, {"/a/./b/../c", "/a/c"},
              {"/../x", "/x"},    {"/a/..", "/"},       {"/a/../", "/"},      {"/plug/", "/plug/"}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.in);
    EXPECT_EQ(CleanURLPath(r.in), r.out);
  }
}

TEST(UrlPath, EscapeAndUnescape) {
  // Escaping goes by bytes: "ü" is two bytes in UTF-8 and so becomes two escapes, %C3%BC.
  EXPECT_EQ(EscapePath("/a b/ü?#%\\\"x"), "/a%20b/%C3%BC%3F%23%25%5C%22x");
  EXPECT_EQ(EscapePath("a&b+c,d:e;f=g@h$i~j"), "a&b+c,d:e;f=g@h$i~j");
  EXPECT_EQ(UnescapePath("/a%20b+c"), "/a b+c");
  EXPECT_FALSE(UnescapePath("/a%2"));
  EXPECT_FALSE(UnescapePath("/a%zz"));
}

TEST(UrlPath, QueryKeepsValueOrderAndDropsBadItems) {
  // One query with every case: a repeated key, a key without "=", a malformed escape, a ";" and an
  // empty item between "&&".
  Values v = ParseQuery("a=1&b=x+y&a=2&c&bad=%zz&semi=1;2&&d=%E4%B8%AD");
  EXPECT_EQ(v["a"], (std::vector<std::string>{"1", "2"}));
  EXPECT_EQ(v["b"], (std::vector<std::string>{"x y"}));
  EXPECT_EQ(v["c"], (std::vector<std::string>{""}));
  EXPECT_EQ(v["d"], (std::vector<std::string>{"中"}));
  // Asked with count, since operator[] would insert the missing key.
  EXPECT_EQ(v.count("bad"), 0u);
  EXPECT_EQ(v.count("semi"), 0u);
}

TEST(Request, TargetsAndBodyReadOnce) {
  Request r = NewRequest("POST", "http://h:1/a%20b/c?x=1", "body");
  EXPECT_EQ(r.Host, "h:1");
  EXPECT_EQ(r.URL.Path, "/a b/c");
  EXPECT_EQ(r.URL.RawPath, "/a%20b/c");
  EXPECT_EQ(r.URL.RawQuery, "x=1");
  EXPECT_EQ(r.URL.EscapedPath(), "/a%20b/c");
  r.URL.Path = "/c";  // a router cut the path: the raw form no longer fits
  EXPECT_EQ(r.URL.EscapedPath(), "/c");
  EXPECT_EQ(r.ReadBody().first, "body");
  // The first read used the body up, so a second one finds nothing.
  EXPECT_EQ(r.ReadBody().first, "");
}

TEST(HeaderMap, KeysIgnoreCase) {
  EXPECT_EQ(CanonicalHeaderKey("x-forwarded-for"), "X-Forwarded-For");
  EXPECT_EQ(CanonicalHeaderKey("CONTENT-type"), "Content-Type");
  // A blank cannot stand in a header name, so the key comes back unchanged.
  EXPECT_EQ(CanonicalHeaderKey("bad key"), "bad key");
  HeaderMap h;
  h.Add("accept", "a");
  h.Add("ACCEPT", "b");
  EXPECT_EQ(h.Values("Accept"), (std::vector<std::string>{"a", "b"}));
  // Replaces both values added above, not just the first.
  h.Set("accept", "c");
  EXPECT_EQ(h.Get("Accept"), "c");
  h.Del("accept");
  EXPECT_FALSE(h.Has("Accept"));
  EXPECT_EQ(h.Get("Accept"), "");
}

}  // namespace
}  // namespace httpserver
