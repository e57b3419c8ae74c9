#include "hux/MyProj/PrjHttpClt/http_clt.h"

#include <gtest/gtest.h>

#include "platform/httpserver/http_testing.h"

namespace PrjHttpClt {
namespace {

using httpserver::Request;
using httpserver::ResponseWriter;

// /<status>/<body>: the status and the body as given (an empty body for
// "/<status>/").
class PrjHttpCltTest : public ::testing::Test {
 protected:
  void SetUp() override {
    srv_ = std::make_unique<httpserver::testing::TestServer>(httpserver::HandlerOf([](ResponseWriter& w, Request& r) {
      std::string rest = r.URL.Path.substr(1);
      size_t slash = rest.find('/');
      w.WriteHeader(std::atoi(rest.c_str()));
      w.Write(rest.substr(slash + 1));
    }));
    ASSERT_FALSE(srv_->listen_err);
  }
  std::string url(std::string_view path) { return srv_->URL(path); }

  std::unique_ptr<httpserver::testing::TestServer> srv_;
};

TEST_F(PrjHttpCltTest, GetUrlFailsOnlyOn404And503) {
  EXPECT_EQ(GetUrl(url("/500/boom")).first, "boom");
  EXPECT_FALSE(GetUrl(url("/500/boom")).second);
  auto [gone, err] = GetUrl(url("/404/gone"));
  EXPECT_EQ(gone, "");
  EXPECT_EQ(err.Error(), "404 Not Found");
  EXPECT_EQ(GetUrl(url("/503/")).second.Error(), "503 Service Unavailable");
}

TEST_F(PrjHttpCltTest, GetUrlAsJSONRefusalsAndCleaning) {
  struct {
    const char* path;
    const char* json;
    bool err;
    const char* msg;
  } rows[] = {
      {R"(/200/{"code":-1,"msg":"no"})", R"({"code":-1,"msg":"no"})", true, "no"},
      {R"(/200/{"code":-1})", R"({"code":-1})", true, ""},
      {R"(/200/{"code":"-1","msg":"text"})", R"({"code":"-1","msg":"text"})", true, "text"},
      {R"(/200/{"code":1})", R"({"code":1})", false, ""},
      {R"(/200/{"a":"x%01y"})", R"({"a":"x y"})", false, ""},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.path);
    auto [v, err] = GetUrlAsJSON(url(row.path));
    ASSERT_TRUE(v);
    EXPECT_EQ(v.AsJSONBytes(true), row.json);
    EXPECT_EQ(static_cast<bool>(err), row.err);
    EXPECT_EQ(err.Error(), row.msg);
  }
  auto [none, perr] = GetUrlAsJSON(url("/200/not%20json"));
  EXPECT_FALSE(none);
  EXPECT_TRUE(perr);
}

TEST_F(PrjHttpCltTest, PostJsonExAndPostJsonEx2) {
  auto [empty, eerr] = PostJsonEx(url("/200/"), "{}");
  EXPECT_EQ(eerr.Error(), "响应数据为空");
  auto [bad, berr] = PostJsonEx(url("/200/oops"), "{}");
  EXPECT_EQ(berr.Error().rfind("解析响应数据:oops, 出现异常:", 0), 0u) << berr.Error();
  auto [refused, rerr] = PostJsonEx(url(R"(/200/{"code":-1})"), "{}");
  ASSERT_TRUE(refused);
  EXPECT_EQ(rerr.Error(), "提取不到错误信息:" + refused.String());
  auto [fine, ferr] = PostJsonEx(url(R"(/200/{"code":0})"), "{}");
  EXPECT_FALSE(ferr);
  EXPECT_EQ(PostJsonEx(url("/404/x"), "{}").second.Error(), "404 Not Found");

  auto [pooled, perr] = PostJsonEx2(url(R"(/200/{"code":-1,"msg":"m"})"), "{}");
  EXPECT_FALSE(perr);
  ASSERT_TRUE(pooled);
  pooled.Clear();
  EXPECT_TRUE(PostJsonEx2(url("/200/"), "{}").second);
}

}  // namespace
}  // namespace PrjHttpClt
