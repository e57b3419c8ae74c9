#include "hux/plg/plgnet/file_serv_plg.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "corekit/files.h"
#include "corekit/files_testing.h"
#include "hux/goutils/utils/logger_testing.h"
#include "hux/plg/plgnet/http_plugs_testing.h"

namespace plgnet {
namespace {

namespace fs = std::filesystem;

class FileServTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(dir / "pub/sub");
    corekit::RewriteFile(dir / "pub/a.txt", "0123456789");
    plug = testing::MakePlug<NetHttpFileSvrPlugin>("net.http.filesvr", "fsv");
  }
  void TearDown() override { testing::Release(*plug); }
  std::string Conf(const std::string& more = "") {
    return R"({"pattern":"/fsv/","path":")" + dir / "pub" + "\"" + more + "}";
  }
  // Registrations so far: each logs one line.
  size_t Registrations() {
    size_t n = 0;
    for (const auto& l : log.logger->Lines()) n += l.find("pattern:[/fsv/]") != std::string::npos;
    return n;
  }

  utils::testing::ScopedCaptureLogger log;
  testing::SharedRouterServer srv;
  corekit::TempDir dir;
  std::shared_ptr<NetHttpFileSvrPlugin> plug;
};

TEST_F(FileServTest, ServesFilesRangesAndListingsWithCrossOriginHeaders) {
  ASSERT_FALSE(testing::Reconf(*plug, Conf(R"(,"listtype":"Json")")));
  auto file = srv.Get("/fsv/a.txt");
  EXPECT_EQ(file.status, 200);
  EXPECT_EQ(file.body, "0123456789");
  EXPECT_EQ(file.header.Get("Access-Control-Allow-Origin"), "*");
  auto range = srv.Raw("GET /fsv/a.txt HTTP/1.1\r\nHost: 127.0.0.1\r\nRange: bytes=2-4\r\nConnection: close\r\n\r\n");
  EXPECT_EQ(range.status, 206);
  EXPECT_EQ(range.body, "234");
  auto list = srv.Get("/fsv/");
  EXPECT_EQ(list.header.Get("Content-Type").rfind("application/json", 0), 0u);
  EXPECT_NE(list.body.find("a.txt"), std::string::npos) << list.body;
  EXPECT_EQ(srv.Get("/fsv/none.txt").status, 404);
  EXPECT_TRUE(log.logger->Has("fsv|4|pattern:[/fsv/], path:[" + dir / "pub" + "], listtype:Json, listfiles:true"));
}

TEST_F(FileServTest, NothingOutsideTheDirectoryIsServed) {
  corekit::RewriteFile(dir / "secret.txt", "s");
  fs::create_symlink(dir / "secret.txt", dir / "pub/link.txt");
  ASSERT_FALSE(testing::Reconf(*plug, Conf()));
  for (const char* target : {"/fsv/../secret.txt", "/fsv/%2e%2e/secret.txt", "/fsv/..%2fsecret.txt", "/fsv/link.txt",
                             "/fsv/sub/../../secret.txt"}) {
    SCOPED_TRACE(target);
    auto r = srv.Get(target);
    EXPECT_NE(r.body, "s");
    EXPECT_NE(r.status, 200);
  }
}

TEST_F(FileServTest, OnlyChangedSettingsReRegister) {
  ASSERT_FALSE(testing::Reconf(*plug, Conf()));
  EXPECT_EQ(Registrations(), 1u);
  ASSERT_FALSE(testing::Reconf(*plug, Conf()));
  ASSERT_FALSE(testing::Reconf(*plug, R"({"pattern":"","path":""})"));
  EXPECT_EQ(Registrations(), 1u);
  EXPECT_EQ(srv.Get("/fsv/a.txt").body, "0123456789");

  EXPECT_EQ(srv.Get("/fsv/sub/").status, 200);
  ASSERT_FALSE(testing::Reconf(*plug, R"({"listfiles":"false"})"));
  EXPECT_EQ(Registrations(), 2u);
  EXPECT_EQ(srv.Get("/fsv/sub/").status, 404);
  EXPECT_EQ(srv.Get("/fsv/a.txt").body, "0123456789");

  // A new route path moves the route.
  ASSERT_FALSE(testing::Reconf(*plug, R"({"pattern":"/fsv2/"})"));
  EXPECT_EQ(srv.Get("/fsv/a.txt").status, 404);
  EXPECT_EQ(srv.Get("/fsv2/a.txt").body, "0123456789");
  testing::Release(*plug);
  EXPECT_EQ(srv.Get("/fsv2/a.txt").status, 404);
}

TEST_F(FileServTest, ATakenRouteFailsAndStaysWithItsOwner) {
  ASSERT_FALSE(testing::Reconf(*plug, Conf()));
  auto second = testing::MakePlug<NetHttpFileSvrPlugin>("net.http.filesvr", "fsv-b");
  const std::string other = dir / "other";
  auto err = testing::Reconf(*second, R"({"pattern":"/fsv/","path":")" + other + R"(","listfiles":"no"})");
  EXPECT_EQ(err.Error(),
            "pattern:[/fsv/], path:[" + other + "], listtype:html, listfiles:false, 注册失败, 请检查是否启用http插件");
  testing::Release(*second);
  EXPECT_EQ(srv.Get("/fsv/a.txt").body, "0123456789");
}

TEST_F(FileServTest, AMissingDirectoryIsAcceptedAndAnswersNotFound) {
  ASSERT_FALSE(testing::Reconf(*plug, R"({"pattern":"/fsv/","path":")" + dir / "none" + "\"}"));
  EXPECT_EQ(srv.Get("/fsv/a.txt").status, 404);
  EXPECT_EQ(srv.Get("/fsv/").status, 404);
}

TEST(FileServPlugin, ConfigureNoticeNeedsAValueTree) {
  auto plug = testing::MakePlug<NetHttpFileSvrPlugin>("net.http.filesvr", "fsv-c");
  EXPECT_EQ(plug->OnObjectNotify(std::any(), 2, std::any(std::string("{}"))).second.Error(), "非法的JSON配置");
  EXPECT_FALSE(plug->ReloadConf(wrapper::SuperValue()));
}

}  // namespace
}  // namespace plgnet
