/*
 * Publishes a temporary directory and asks the shared router for a file, the listing and a missing
 * name, calling it directly without a socket.
 */
#include "hux/goutils/httpmux/file_serv.h"

#include <gtest/gtest.h>

#include "corekit/files.h"
#include "corekit/files_testing.h"
#include "hux/goutils/httpmux/serve_mux.h"
#include "platform/httpserver/response_recorder.h"

namespace httpmux {
namespace {

TEST(StartHandleFileServ, ServesTheDirectoryBelowThePrefix) {
  corekit::TempDir dir;
  ASSERT_FALSE(corekit::RewriteFile(dir.path() + "/x.log", "log line\n"));
  // Must come first: without the shared router the registration below would be dropped.
  auto mux = CheckDefaultHttpServeMux();
  StartHandleFileServ("/files/", dir.path(), 0, true);
  StartHandleFileServ("", dir.path(), 0, true);  // refused
  auto serve = [&](std::string_view target) {
    httpserver::ResponseRecorder w;
    auto r = httpserver::NewRequest("GET", target);
    mux->ServeHTTP(w, r);
    return w;
  };
  EXPECT_EQ(serve("/files/x.log").Body, "log line\n");
  httpserver::ResponseRecorder listing = serve("/files/");
  EXPECT_EQ(listing.Code, 200);
  EXPECT_NE(listing.Body.find("<a href=\"x.log\">x.log</a>"), std::string::npos);
  EXPECT_EQ(serve("/files/none").Code, 404);
  // The shared router outlives this test, and a route left behind would keep its prefix taken.
  UnHandle("/files/");
}

}  // namespace
}  // namespace httpmux
