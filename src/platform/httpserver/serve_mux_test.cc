/*
 * Runs requests from NewRequest through the mux and reply helpers with a ResponseRecorder in place
 * of a connection, then checks the recorded code, headers and body. A table covers route choice
 * and redirects, a mux without routes covers the 404, and a second test covers WriteError,
 * Redirect and HtmlEscape.
 */
#include "platform/httpserver/serve_mux.h"

#include <gtest/gtest.h>

#include "platform/httpserver/response_recorder.h"

namespace httpserver {
namespace {

// The body names both the handler that won and the path it saw, so one comparison checks both.
std::shared_ptr<Handler> Named(std::string name) {
  return ReadsOnly(HandlerOf([name](ResponseWriter& w, Request& r) { w.Write(name + " " + r.URL.Path); }));
}

TEST(ServeMux, CleanPathsSubtreesAndNotFound) {
  ServeMux mux;
  ASSERT_TRUE(mux.Handle("/", Named("root")));
  ASSERT_TRUE(mux.Handle("/api/", Named("api")));
  ASSERT_TRUE(mux.Handle("/exact", Named("exact")));
  // A taken pattern and an empty one return false.
  EXPECT_FALSE(mux.Handle("/api/", Named("again")));
  EXPECT_FALSE(mux.Handle("", Named("empty")));
  struct {
    const char* target;
    int code;
    const char* location;
    const char* body;
  } rows[] = {
      {"/api/x", 200, "", "api /api/x"},
      {"/exact", 200, "", "exact /exact"},
      {"/other", 200, "", "root /other"},
      {"/api", 301, "/api/", "<a href=\"/api/\">Moved Permanently</a>.\n\n"},
      {"/api/../exact?q=1", 301, "/exact?q=1", nullptr},
      {"//a//b/./c/", 301, "/a/b/c/", nullptr},
      {"/a%20b/../x y", 301, "/x%20y", nullptr},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.target);
    ResponseRecorder w;
    Request r = NewRequest("GET", row.target);
    mux.ServeHTTP(w, r);
    EXPECT_EQ(w.Code, row.code);
    EXPECT_EQ(w.Sent().Get("Location"), row.location);
    // A null body means the row checks only code and Location.
    if (row.body) {
      EXPECT_EQ(w.Body, row.body);
    }
  }
  ServeMux bare;
  ResponseRecorder w;
  Request r = NewRequest("GET", "/nothing");
  bare.ServeHTTP(w, r);
  EXPECT_EQ(w.Code, 404);
  EXPECT_EQ(w.Body, "404 page not found\n");
  EXPECT_EQ(w.Sent().Get("Content-Type"), "text/plain; charset=utf-8");
  EXPECT_EQ(w.Sent().Get("X-Content-Type-Options"), "nosniff");
}

TEST(Handler, ErrorReplyDropsLengthAndRedirectResolvesRelativeUrls) {
  ResponseRecorder w;
  // The stale 99 would contradict the five bytes of "boom\n".
  w.Header().Set("Content-Length", "99");
  WriteError(w, "boom", 500);
  EXPECT_FALSE(w.Sent().Has("Content-Length"));
  EXPECT_EQ(w.Body, "boom\n");

  ResponseRecorder rw;
  Request r = NewRequest("POST", "/a/b/c");
  // Resolved against the directory /a/b/: ".." leaves /a/, then "d/" gives /a/d/, and the query
  // stays as written.
  Redirect(rw, r, "../d/?x=<1>", 302);
  EXPECT_EQ(rw.Code, 302);
  EXPECT_EQ(rw.Sent().Get("Location"), "/a/d/?x=<1>");
  EXPECT_EQ(rw.Body, "");  // only a GET gets the link body
  EXPECT_EQ(HtmlEscape("<a href=\"'&'\">"), "&lt;a href=&#34;&#39;&amp;&#39;&#34;&gt;");
}

}  // namespace
}  // namespace httpserver
