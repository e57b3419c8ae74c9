#include "hux/plg/plgutils/obj_storage_adapter.h"

#include <gtest/gtest.h>

#include "hux/plg/plgutils/plug_testing.h"

namespace plgutils {
namespace {

class ObjStorageAdapterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(srv.Listening());
    plug->SetPlugID("adapter1");
    Conf("");
  }
  void TearDown() override { plug->Close(); }
  void Conf(const std::string& repl) {
    auto conf = wrapper::NewSVObject();
    conf.SetKeyString("url", srv.URL("/pool/"));
    conf.SetKeyString("data-repl", repl);
    plug->ReloadConf(conf);
  }
  // The request tree as filled, or "err:" and the error.
  std::string Get(const std::string& reply) {
    srv.Set("/pool/get", reply);
    std::any got = plug->GetValue(1, {std::any(testing::Tree(R"({"sessionid":"s1","match":"m"})"))});
    if (const auto* err = std::any_cast<corekit::Error>(&got)) return "err:" + err->Error();
    return std::any_cast<wrapper::SuperValue>(got).AsJSONBytesEx(false, false);
  }
  std::string History() { return testing::StatusPage(*plug, "type=98&n=100").body; }

  testing::ReplyServer srv;
  std::shared_ptr<ObjStorageAdapter> plug = std::make_shared<ObjStorageAdapter>();
};

TEST_F(ObjStorageAdapterTest, GetsTakeTheRemoteLoanOrItsRefusal) {
  EXPECT_EQ(Get(R"({"code":0,"id":"acc1","data":{"host":"a"}})"),
            R"({"sessionid":"s1","match":"m","id":"acc1","data":{"host":"a"}})");
  EXPECT_EQ(srv.Hits("/pool/get"), 1);
  struct {
    std::string reply, want;
  } refusals[] = {
      {R"({"code":-1,"errcode":102,"msg":"没有可用账号"})", "err:102:没有可用账号"},
      {R"({"code":255,"errcode":0,"msg":"no"})", "err:no"},
      {R"({"code":-1})", "err:未知的认证错误消息"},
      {"not json", "err:"},
  };
  for (const auto& r : refusals) EXPECT_EQ(Get(r.reply).substr(0, r.want.size()), r.want) << r.reply;
  EXPECT_EQ(std::any_cast<corekit::Error>(plug->GetValue(1, {std::any(testing::Tree("{}"))})).Error(),
            "缺少sessionid参数");
}

TEST_F(ObjStorageAdapterTest, ReplacementPairsRewriteTheLentDataWithoutRegardToCase) {
  Conf(" HOST =h2\n\n=skipped\n");
  EXPECT_EQ(Get(R"({"code":0,"id":"a","data":{"url":"http://host:80","Host":"HOST"}})"),
            R"({"sessionid":"s1","match":"m","id":"a","data":{"url":"http://h2:80","h2":"h2"}})");
  Conf("\"=");
  EXPECT_EQ(Get(R"({"code":0,"id":"a","data":{"k":"v"}})"), R"({"sessionid":"s1","match":"m","id":"a","data":{"k":"v"}})");
  EXPECT_NE(History().find("[s1]替换后解析异常:"), std::string::npos);
}

TEST_F(ObjStorageAdapterTest, PingsCarryTheRemoteVerdictAndReleasesNeverFail) {
  srv.Set("/pool/ping", R"({"code":-1,"errcode":102,"msg":"SESSION已经下线, a:s1"})");
  auto req = testing::Tree(R"({"sessionid":"s1","id":"a"})");
  EXPECT_FALSE(plug->OperaAction(1, {std::any(req)}));
  EXPECT_EQ(req.AsInt64("code", 0), -1);
  EXPECT_EQ(req.AsInt64("errcode", 0), 102);
  EXPECT_EQ(plug->OperaAction(1, {}).Error(), "非法的传入参数");
  EXPECT_EQ(plug->OperaAction(1, {std::any(testing::Tree(R"({"sessionid":"s1"})"))}).Error(), "参数异常:对象ID为空");
  EXPECT_EQ(plug->OperaAction(2, {std::any(testing::Tree(R"({"id":"a"})"))}).Error(), "sessionid为空");

  srv.Set("/pool/release", R"({"code":-1,"msg":"busy"})");
  EXPECT_FALSE(plug->OperaAction(2, {std::any(req)}));
  auto conf = wrapper::NewSVObject();
  conf.SetKeyString("url", "http://127.0.0.1:1/pool");
  plug->ReloadConf(conf);
  EXPECT_FALSE(plug->OperaAction(2, {std::any(req)}));
  const std::string h = History();
  EXPECT_NE(h.find("执行release异常:busy, data:"), std::string::npos) << h;
  EXPECT_NE(h.find("url:http://127.0.0.1:1/pool/release"), std::string::npos) << h;
}

}  // namespace
}  // namespace plgutils
