#include "hux/plg/plgnet/inner_http.h"

#include <gtest/gtest.h>

#include "hux/goutils/httpmux/serve_mux.h"
#include "hux/plg/plgbase/plg_testing.h"
#include "platform/httpserver/response_recorder.h"

namespace plgnet {
namespace {

using httpserver::ResponseRecorder;

class InnerHttpTest : public ::testing::Test {
 protected:
  void SetUp() override { mux_ = httpmux::CheckDefaultHttpServeMux(); }
  void TearDown() override { api_->Release(); }

  void Conf(std::string_view json) {
    auto [c, err] = wrapper::NewSVFromBuf(json);
    ASSERT_FALSE(err);
    api_->ReloadConf(c);
  }
  ResponseRecorder Serve(std::string_view method, std::string_view target, std::string body = "",
                         std::vector<std::pair<std::string, std::string>> headers = {}) {
    ResponseRecorder w;
    auto r = httpserver::NewRequest(method, target, std::move(body));
    for (const auto& [k, v] : headers) r.Header.Add(k, v);
    mux_->ServeHTTP(w, r);
    return w;
  }
  void Named(const std::string& uri, const std::string& name) {
    api_->CheckRegisterApiURI(uri, [name](httpserver::ResponseWriter& w, httpserver::Request&) { w.Write(name); });
  }
  // The newest trace entry.
  std::string LastTrace() {
    std::string text;
    api_->Tracelst()->RangeDesc([&](const corekit::Args& a) {
      text = corekit::FormatValue(a.front());
      return false;
    });
    return text;
  }
  int64_t HandleCnt() {
    auto st = wrapper::NewSVObject();
    api_->FillHttpStatus(st);
    return st.IntByName("handle-cnt", -1);
  }

  std::shared_ptr<httpmux::HttpServeMux> mux_;
  std::shared_ptr<InnerHttp> api_ = NewInnerHttp();
};

TEST_F(InnerHttpTest, PrefixDropsOneSlashAndEmptyUriIsAPrefixRoute) {
  auto st = wrapper::NewSVObject();
  api_->FillHttpStatus(st);
  EXPECT_EQ(st.AsJSONBytesEx(false, false), R"({"api-prefix":"","trace-debug":0,"allow-cross":false,"handle-cnt":0})");

  Conf(R"({"api-prefix":"/dbx/"})");
  EXPECT_EQ(api_->GetApiPrefix(), "/dbx");
  Named("get", "get");
  Named("", "root");
  EXPECT_EQ(Serve("GET", "/dbx/get").Body, "get");
  EXPECT_EQ(Serve("GET", "/dbx/other/x").Body, "root");
  EXPECT_EQ(HandleCnt(), 2);

  Conf(R"({"api-prefix":"/dbx//"})");
  EXPECT_EQ(api_->GetApiPrefix(), "/dbx/");
}

TEST_F(InnerHttpTest, PrefixChangesMoveTheRoutes) {
  Conf(R"({"api-prefix":"/pa"})");
  Named("get", "h");
  EXPECT_EQ(Serve("GET", "/pa/get").Body, "h");

  Conf(R"({"api-prefix":"/pb"})");
  Named("get", "h");
  EXPECT_EQ(Serve("GET", "/pa/get").Code, 404);
  EXPECT_EQ(Serve("GET", "/pb/get").Body, "h");

  Conf(R"({"api-prefix":""})");
  Named("get-pc", "h");
  EXPECT_EQ(Serve("GET", "/get-pc").Body, "h");

  Conf(R"({"api-prefix":"/pd"})");
  Named("x", "x");
  EXPECT_EQ(HandleCnt(), 3);
  api_->UnRegisterApi("x");
  EXPECT_EQ(HandleCnt(), 2);
  EXPECT_EQ(Serve("GET", "/pd/x").Code, 404);
}

TEST_F(InnerHttpTest, JSONRoutesAnswerOptionsAndSetCrossHeadersByConfig) {
  Conf(R"({"api-prefix":"/js","http-allow-cross-access":"是"})");
  int calls = 0;
  api_->CheckRegisterJSONApi("echo", [&](PrjHttpUtils::HttpRec& rec) {
    calls++;
    rec.ResponseJSONValues("code", 0, "a", rec.Req.StringByName("a", "none"));
  });
  auto opt = Serve("OPTIONS", "/js/echo");
  EXPECT_EQ(opt.Body, "succ");
  EXPECT_EQ(calls, 0);
  EXPECT_EQ(opt.Header().Get("Access-Control-Allow-Origin"), "*");

  EXPECT_EQ(Serve("POST", "/js/echo", R"({"a":"x"})").Body, R"({"code":0,"a":"x"})");
  EXPECT_EQ(Serve("POST", "/js/echo", "not json").Body, R"({"code":0,"a":"none"})");
  api_->UseSvCache = true;  // parsed into the pooled arena, released after the handler
  EXPECT_EQ(Serve("POST", "/js/echo", R"({"a":"y"})").Body, R"({"code":0,"a":"y"})");
  EXPECT_EQ(calls, 3);

  Conf(R"({"http-allow-cross-access":"no"})");
  EXPECT_EQ(Serve("GET", "/js/echo").Header().Get("Access-Control-Allow-Origin"), "");
  Conf(R"({"http-allow-cross-access":"yes"})");
  Conf(R"({})");  // key absent: the last setting stays
  EXPECT_EQ(Serve("GET", "/js/echo").Header().Get("Access-Control-Allow-Origin"), "*");
}

TEST_F(InnerHttpTest, TraceHoldsRequestAndReplyWithCredentialsMasked) {
  Conf(R"({"api-prefix":"/tr","trace-debug":1})");
  api_->CheckRegisterJSONApi("login", [](PrjHttpUtils::HttpRec& rec) {
    rec.ResponseJSONValues("code", 0, "token", "tok-secret-1");
  });
  plgbase::testing::LogCapture log;
  Serve("POST", "/tr/login?x=1&pass=qs-secret-4", R"({"user":"u1","password":"pw-secret-2"})",
        {{"Authorization", "Bearer abc-secret-3"}, {"X-Trace", "t1"}});
  ASSERT_EQ(api_->Tracelst()->Count(), 1);
  std::string e = LastTrace();
  // The log has the same entry, for plugins without a page of traces.
  const std::vector<std::string> logged = log.Lines();
  ASSERT_EQ(logged.size(), 1u);
  EXPECT_TRUE(logged[0].starts_with("TRACE:4:[192.0.2.1:1234]") && e.ends_with(logged[0].substr(8))) << logged[0];
  for (const char* want : {"请求参数\n", "url:/tr/login?x=1&pass=", "Method:POST\n", "Authorization:[********]\n",
                           "X-Trace:[t1]\n", R"("user":"u1")", R"("password":"********")", "响应(",
                           " ms)\n", "Content-Type:[application/json]\n", R"("token":"********")"}) {
    EXPECT_NE(e.find(want), std::string::npos) << want << "\n" << e;
  }
  for (const char* secret : {"tok-secret-1", "pw-secret-2", "abc-secret-3", "qs-secret-4"}) {
    EXPECT_EQ(e.find(secret), std::string::npos) << secret;
  }

  // A body that is not JSON (a form, say) shows only by its size.
  Serve("POST", "/tr/login", "user=u&password=p");
  EXPECT_NE(LastTrace().find("\n(17 bytes)\n"), std::string::npos) << LastTrace();

  for (int i = 0; i < InnerHttp::kTraceMax; i++) Serve("GET", "/tr/login");
  EXPECT_EQ(api_->Tracelst()->Count(), InnerHttp::kTraceMax);
  auto [ok, first] = api_->Tracelst()->PeekFirst();
  ASSERT_TRUE(ok);
  EXPECT_EQ(corekit::FormatValue(first.front()).find("X-Trace"), std::string::npos);

  Conf(R"({"trace-debug":0})");
  Serve("GET", "/tr/login");
  EXPECT_EQ(api_->Tracelst()->Count(), InnerHttp::kTraceMax);
}

}  // namespace
}  // namespace plgnet
