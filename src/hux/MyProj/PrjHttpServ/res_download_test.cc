#include "hux/MyProj/PrjHttpServ/res_download.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "platform/httpserver/http_testing.h"

namespace PrjHttpServ {
namespace {

std::string ReadAll(const std::string& path) {
  std::ifstream f(path);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

TEST(DownResFromServTest, StoresTheBodyUnless404Or503) {
  httpserver::testing::TestServer srv(
      httpserver::HandlerOf([](httpserver::ResponseWriter& w, httpserver::Request& r) {
        if (r.URL.Path == "/missing") {
          w.WriteHeader(404);
        } else if (r.URL.Path == "/broken") {
          w.WriteHeader(500);
          w.Write("oops body");
        } else {
          w.Write(R"({"list":[]})");
        }
      }));
  ASSERT_FALSE(srv.listen_err);
  const std::string path = ::testing::TempDir() + "res_download_test.json";
  { std::ofstream(path) << "previous"; }
  EXPECT_EQ(DownResFromServ(srv.URL("/missing"), path).Error(), "404 Not Found");
  EXPECT_EQ(ReadAll(path), "previous");
  EXPECT_FALSE(DownResFromServ(srv.URL("/broken"), path));
  EXPECT_EQ(ReadAll(path), "oops body");
  EXPECT_FALSE(DownResFromServ(srv.URL("/res.json"), path));
  EXPECT_EQ(ReadAll(path), R"({"list":[]})");
  EXPECT_TRUE(DownResFromServ("http://127.0.0.1:1/x", path));
  std::remove(path.c_str());
}

}  // namespace
}  // namespace PrjHttpServ
