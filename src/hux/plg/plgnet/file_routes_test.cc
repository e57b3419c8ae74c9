// Every plugin type that serves files a request names keeps to its home:
// no dot segments, no absolute names, no links leading out, and with no
// home no file at all, above all not the working directory.
#include <gtest/gtest.h>

#include <filesystem>

#include "corekit/files.h"
#include "corekit/files_testing.h"
#include "hux/goutils/utils/logger_testing.h"
#include "hux/plg/plgnet/file_serv_plg.h"
#include "hux/plg/plgnet/file_upload_plg.h"
#include "hux/plg/plgnet/http_plugs_testing.h"

namespace plgnet {
namespace {

namespace fs = std::filesystem;

struct RouteCase {
  const char* type;
  const char* route;
  const char* homeKey;  // the setting that names the home
  const char* extra;    // the setting that makes it serve the route
};

void PrintTo(const RouteCase& c, std::ostream* os) { *os << c.type; }

class FileRoutesTest : public ::testing::TestWithParam<RouteCase> {
 protected:
  void SetUp() override {
    fs::create_directories(dir / "home/sub");
    corekit::RewriteFile(dir / "home/a.txt", "inside");
    corekit::RewriteFile(dir / "secret.txt", "secret");
    fs::create_symlink(dir / "secret.txt", dir / "home/link.txt");
    cwd = fs::current_path();
    fs::current_path(dir.path());
  }
  void TearDown() override {
    if (plug) testing::Release(*plug);
    fs::current_path(cwd);
  }
  void Start(const std::string& home) {
    const RouteCase& c = GetParam();
    std::string conf = std::string(R"({")") + c.extra + R"(":")" + c.route + "\"";
    if (!home.empty()) conf += std::string(R"(,")") + c.homeKey + R"(":")" + home + "\"";
    conf += "}";
    if (std::string(c.type) == "net.http.filesvr") {
      auto p = testing::MakePlug<NetHttpFileSvrPlugin>(c.type, "route-a");
      ASSERT_FALSE(testing::Reconf(*p, conf));
      plug = p;
    } else {
      plug = testing::MakePlug<NetHttpUploadPlg>(c.type, "route-a", conf);
    }
  }
  std::string Url(const std::string& name) const { return std::string(GetParam().route) + name; }

  utils::testing::ScopedCaptureLogger log;
  testing::SharedRouterServer srv;
  corekit::TempDir dir;
  fs::path cwd;
  std::shared_ptr<utils::IObjectNotify> plug;
};

TEST_P(FileRoutesTest, OnlyFilesBelowTheHomeAreServed) {
  Start(dir / "home");
  EXPECT_EQ(srv.Get(Url("a.txt")).body, "inside");
  const std::string absolute = dir / "secret.txt";
  for (const std::string& name : {std::string("../secret.txt"), std::string("%2e%2e/secret.txt"),
                                  std::string("..%2fsecret.txt"), std::string("sub/../../secret.txt"), absolute,
                                  std::string("link.txt")}) {
    SCOPED_TRACE(name);
    auto r = srv.Get(Url(name));
    EXPECT_NE(r.body, "secret");
    EXPECT_NE(r.status, 200);
  }
  EXPECT_EQ(srv.Get(Url("link.txt")).status, 403);
}

TEST_P(FileRoutesTest, NoHomeServesNothing) {
  Start("");
  for (const char* name : {"secret.txt", "home/a.txt", ""}) {
    SCOPED_TRACE(name);
    auto r = srv.Get(Url(name));
    EXPECT_EQ(r.status, 403);
    EXPECT_EQ(r.body, "403 Forbidden\n");
  }
}

INSTANTIATE_TEST_SUITE_P(Types, FileRoutesTest,
                         ::testing::Values(RouteCase{"net.http.filesvr", "/rt/", "path", "pattern"},
                                           RouteCase{"net.http.fileupload", "/rt/", "root", "view-pattern"},
                                           RouteCase{"http.cmd.upload", "/rt/", "root", "view-pattern"}),
                         [](const auto& info) {
                           std::string n = info.param.type;
                           for (char& ch : n) ch = ch == '.' ? '_' : ch;
                           return n;
                         });

}  // namespace
}  // namespace plgnet
