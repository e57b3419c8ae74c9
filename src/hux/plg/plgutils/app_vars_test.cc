#include "hux/plg/plgutils/app_vars.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "hux/MyProj/PrjHttpClt/http_clt.h"
#include "hux/goutils/utils/convert.h"
#include "hux/goutils/utils/named_values.h"
#include "hux/goutils/utils/runtime_testing.h"
#include "hux/plg/plgbase/plg_testing.h"
#include "hux/plg/plgutils/plug_testing.h"
#include "hux/plg/plgutils/register.h"
#include "hux/plg/plgutils/var_texts.h"

namespace plgutils {
namespace {

// The named value's text; "<none>" when it is not registered.
std::string Var(const std::string& name) {
  auto [found, v] = utils::InvokeFactoryVarFunc(name);
  return found ? utils::GetStrValue(v, "") : "<none>";
}

TEST(VarTexts, ListLinesDecodeUrlSafeBase64WithoutPadding) {
  struct Case {
    const char* in;
    std::string out;
    const char* err;
  } cases[] = {
      {"aGk", "hi", ""},
      {"-_-_", "\xfb\xff\xbf", ""},
      {"aGk=", "", "illegal base64 data at input byte 3"},
      {"a+b", "", "illegal base64 data at input byte 1"},
      {"a/b", "", "illegal base64 data at input byte 1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    auto [out, err] = DecodeRawURLBase64(c.in);
    EXPECT_EQ(err ? err.Error() : "", c.err);
    if (!err) {
      EXPECT_EQ(out, c.out);
    }
  }
  auto lines = ParseVarList("x:aGk\n:bm8\nnocolon\ny:!!\nz:", "p.");
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0].name + "=" + lines[0].value, "p.x=hi");
  EXPECT_EQ(lines[1].name, "p.y");
  EXPECT_TRUE(lines[1].err);
  EXPECT_EQ(lines[2].name + "=" + lines[2].value, "p.z=");
  EXPECT_EQ(ShownVarList("a:aGk\ndb.password:c2VjcmV0\n\n:x"), "a:aGk\ndb.password:********\n\n:x");
}

class AppVarsTest : public plgbase::testing::RegistryTest {
 protected:
  void SetUp() override {
    RegistryTest::SetUp();
    Register();
    PrjHttpClt::SetupPackage();
    ASSERT_TRUE(srv.Listening());
    vars->SetPlugID("av1");
  }
  void TearDown() override {
    vars->Close();
    RegistryTest::TearDown();
  }
  void Conf(const std::string& json) {
    auto conf = testing::Tree(json);
    ASSERT_TRUE(conf) << json;
    vars->ReloadConf(conf);
  }
  // The message texts, newest first, without their time stamps.
  std::vector<std::string> Msgs() { return testing::HistoryTexts(testing::StatusPage(*vars, "type=98").body); }
  std::string Rows(const std::string& query) { return testing::StatusPage(*vars, query + "&json=1").body; }
  // The server's URL of the path as a JSON string.
  std::string Quoted(const std::string& path) { return "\"" + srv.URL(path) + "\""; }

  testing::ReplyServer srv;
  std::shared_ptr<PlgUtilAppVars> vars = std::make_shared<PlgUtilAppVars>();
};

TEST_F(AppVarsTest, UrlRepliesArePlainTextOrCodeObjects) {
  struct Case {
    const char* path;
    const char* body;
    const char* value;
    const char* err;
  } cases[] = {
      {"/plain", "v-plain", "v-plain", ""},
      {"/empty", "", "", ""},
      {"/num", "123", "123", ""},
      {"/er", "er", "er", ""},
      {"/err", "err", "", "response err from server"},
      {"/errx", "error: x", "", "error: x"},
      {"/ok", R"({"code":0,"val":"v1"})", "v1", ""},
      {"/nocode", R"({"val":"v2"})", "v2", ""},
      {"/bad", R"({"code":3,"msg":"no such","val":"v3"})", "", "no such"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    srv.Set(c.path, c.body);
    auto [err, value] = GetUrlVarRawValue(srv.URL(c.path));
    EXPECT_EQ(err ? err.Error() : "", c.err);
    EXPECT_EQ(value, c.value);
  }
  auto [err, value] = GetUrlVarRawValue(srv.URL("/gone"));
  EXPECT_NE(err.Error().find("404"), std::string::npos) << err.Error();
}

TEST_F(AppVarsTest, FixedVariablesAreTextsUntilAConfigurationDropsThem) {
  Conf(R"({"vars":{"av.n":5,"av.t":"x","av.o":{"k":1},"av.pass":"pw-1"},"varsfromurl-reload-interval-secs":0})");
  EXPECT_EQ(Var("av.n"), "5");
  EXPECT_EQ(Var("av.t"), "x");
  EXPECT_EQ(Var("av.o"), testing::Tree(R"({"k":1})").AsJSONBytesEx(false, true));
  EXPECT_EQ(Var("av.pass"), "pw-1");
  EXPECT_EQ(Rows("type=2&searchval=av.t"), R"([{"key":"av.t","register-val":"x","reloadTime":"","final-val":"x"}])");
  std::string own = Rows("type=2&searchval=av.pass");
  EXPECT_EQ(own.find("pw-1"), std::string::npos) << own;

  Conf(R"({"vars":{"av.t":"y"}})");
  EXPECT_EQ(Var("av.n"), "<none>");
  EXPECT_EQ(Var("av.t"), "y");
  Conf("{}");
  EXPECT_EQ(Var("av.t"), "<none>");
  EXPECT_EQ(Rows("type=2&searchval="), "[]");
}

TEST_F(AppVarsTest, UrlVariablesKeepTheLastGoodValue) {
  srv.Set("/v", R"({"code":0,"val":"one"})");
  Conf(R"({"varsfromurl":{"av.u":)" + Quoted("/v") + R"(,"av.fail":)" + Quoted("/gone") +
       R"(},"varsfromurl-reload-interval-secs":0})");
  EXPECT_EQ(Var("av.u"), "one");
  EXPECT_EQ(Var("av.fail"), "<none>");
  EXPECT_EQ(Rows("type=2&searchval=av.fail"), "[]");

  srv.Set("/v", R"({"code":5,"msg":"down"})");
  vars->ReloadFromURLs();
  EXPECT_EQ(Var("av.u"), "one");
  srv.Set("/v", R"({"code":0,"val":"two"})");
  vars->ReloadFromURLs();
  EXPECT_EQ(Var("av.u"), "two");
  EXPECT_EQ(srv.Hits("/gone"), 1);  // not tried again until the next configuration

  const std::string url = srv.URL("/v");
  auto msgs = Msgs();
  ASSERT_GE(msgs.size(), 3u);
  EXPECT_EQ(msgs[0], "[av.u]url:" + url + ", value update:one->two");
  EXPECT_EQ(msgs[1], "[av.u]url:" + url + ", load err:down");
  auto row = testing::Tree(Rows("type=2&searchval=av.u")).ValueByIndex(0);
  EXPECT_EQ(row.StringByName("register-val", ""), url);
  EXPECT_FALSE(row.StringByName("uptime", "").empty());
  EXPECT_EQ(row.StringByName("final-val", ""), "two");
}

TEST_F(AppVarsTest, TheListRegistersItsLinesAndSweepsNamesThatLeave) {
  srv.Set("/lst", "a:YWxwaGE\nb:!!bad\nc:Z2FtbWE");
  const std::string conf = R"({"varlst-url":)" + Quoted("/lst") + R"(,"varsfromurl-reload-interval-secs":0,)";
  Conf(conf + R"("varlst-prefix":"av.l."})");
  EXPECT_EQ(Var("av.l.a"), "alpha");
  EXPECT_EQ(Var("av.l.b"), "<none>");
  EXPECT_EQ(Var("av.l.c"), "gamma");
  const std::string page = testing::StatusPage(*vars, "type=98").body;
  const std::string decode = "]varlst decode err, key:av.l.b, err:illegal base64 data";
  EXPECT_NE(page.find(decode), std::string::npos) << page;
  EXPECT_EQ(page.find(decode), page.rfind(decode)) << page;
  EXPECT_NE(page.find("]varlst val has changed:a:YWxwaGE\nb:!!bad\nc:Z2FtbWE\n"), std::string::npos) << page;
  EXPECT_NE(Rows("type=2&searchval=av.l.b").find(R"("register-val":")" + srv.URL("/lst")), std::string::npos);

  srv.Set("/lst", "a:YWxwaGEy");
  vars->ReloadFromURLs();
  EXPECT_EQ(Var("av.l.a"), "alpha2");
  EXPECT_EQ(Var("av.l.c"), "<none>");
  EXPECT_EQ(Rows("type=2&searchval=av.l.b"), "[]");

  // A new prefix registers the unchanged list again at once.
  Conf(conf + R"("varlst-prefix":"av.m."})");
  EXPECT_EQ(Var("av.m.a"), "alpha2");
  EXPECT_EQ(Var("av.l.a"), "<none>");
}

TEST_F(AppVarsTest, TimerFetchesUntilStoppedAndNotAfterRelease) {
  srv.Set("/t", "tick");
  auto hitsReach = [this](int n) { return utils::Eventually([&] { return srv.Hits("/t") >= n; }); };
  // Over ten intervals of the timer no fetch comes but the one that may
  // have been in flight: a window, not a wait for something to happen.
  auto hitsStay = [this] {
    const int before = srv.Hits("/t");
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    return srv.Hits("/t") <= before + 1;
  };
  const std::string conf = R"({"varsfromurl":{"av.tm":)" + Quoted("/t") + R"(},"varsfromurl-reload-interval-secs":)";
  Conf(conf + "0.02}");
  EXPECT_TRUE(hitsReach(4));
  Conf(conf + "0}");
  EXPECT_TRUE(hitsStay());
  Conf(conf + "0.02}");
  EXPECT_TRUE(hitsReach(srv.Hits("/t") + 3));
  vars->Close();
  EXPECT_EQ(Var("av.tm"), "<none>");
  EXPECT_TRUE(hitsStay());
}

TEST_F(AppVarsTest, PagesListNamedValuesAndTheRegistryReleasesTheVariables) {
  ASSERT_FALSE(plgbase::PlgCheckReloadFromJSONStr(
                   R"({"id":"av2","type":"utils.app.vars","conf":{"vars":{"av.p2":"b","av.p1":"a","av.p.password":"s3"},)"
                   R"("varsfromurl-reload-interval-secs":0}})")
                   .err);
  factory::RegisterVar("av.q", std::string("has av.p in its value"));
  auto plug = std::dynamic_pointer_cast<plgnet::IHttpStatus>(plgbase::FindPlug("av2"));
  ASSERT_TRUE(plug);
  EXPECT_EQ(testing::StatusPage(*plug, "type=1&json=1&searchval=av.p").body,
            R"([{"key":"av.p.password","value":"********"},{"key":"av.p1","value":"a"},{"key":"av.p2","value":"b"},)"
            R"({"key":"av.q","value":"has av.p in its value"}])");
  EXPECT_EQ(testing::StatusPage(*plug, "type=1&json=1&searchval=s3").body, "[]");
  EXPECT_EQ(testing::StatusPage(*plug, "type=0").body,
            "<div><a href=\"status?type=99\">status</a></div>"
            "<div><a href=\"status?type=98&searchval=\">msg-list</a></div>"
            "<div><a href=\"status?type=2&searchval=\">register-list</a></div>"
            "<div><a href=\"status?type=1&searchval=\">vars-list</a></div>");
  auto now = testing::StatusPage(*plug, "type=99");
  EXPECT_EQ(now.type, "text/html; charset=utf-8");
  EXPECT_NE(now.body.find("now"), std::string::npos);

  plgbase::PlgLoadCloseConfEx("av2", 1);
  EXPECT_EQ(Var("av.p1"), "<none>");
  EXPECT_EQ(vars->OnObjectNotify({}, 2, std::string("{}")).second.Error(), "非法的JSON配置");
  factory::RemoveVar("av.q");
}

}  // namespace
}  // namespace plgutils
