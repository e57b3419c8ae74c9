/*
 * Runs HttpRec and the free helpers against in-memory requests and compares what a recorder
 * received, as exact text. The record tests take a fresh record for each case, since a claim
 * cannot be undone, and decode the body explicitly where it matters. Together they fix the lookup
 * order, the once-only claim, the order of the hooks and the behaviour without a writer.
 */
#include "hux/MyProj/PrjHttpUtils/http_rec.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "hux/MyProj/PrjHttpUtils/http_funcs.h"
#include "platform/httpserver/response_recorder.h"

namespace PrjHttpUtils {
namespace {

using httpserver::NewRequest;
using httpserver::Request;
using httpserver::ResponseRecorder;

// A request with a JSON body decoded, answered into a recorder.
struct Fixture {
  // The method follows the body: GET when it is empty, else POST. An empty type leaves
  // Content-Type out. Nothing is decoded here, so tests that need Req call a decode method
  // themselves.
  explicit Fixture(std::string_view target, std::string body = "", std::string_view type = "application/json")
      : req(NewRequest(body.empty() ? "GET" : "POST", target, body)) {
    if (!type.empty()) req.Header.Set("Content-Type", type);
    rec = NewHttpRec(&w, &req);
  }
  // rec holds plain pointers to w and req; declared last, it is built after them and destroyed
  // before them.
  ResponseRecorder w;
  Request req;
  std::unique_ptr<HttpRec> rec;
};

TEST(HttpRecParams, TextsFromTheBodyFirstNumbersFromTheQueryFirst) {
  // Names found on both sides carry different values, so each result shows which side won. "a.b"
  // is a plain key in the query but a path into {"a":{"b":"x"}} in the body.
  Fixture f("/x?a.b=y&n=5&bad=abc&s=q&h=0x10&f=2.5&only=fromquery",
            R"({"a":{"b":"x"},"n":7,"bad":9,"s":"","m":{"k":3},"h":1,"g":"1.5","flag":"是","no":"no"})");
  f.rec->CheckDecodeBody();
  EXPECT_EQ(f.rec->QryAsString("a.b", "d"), "x");
  EXPECT_EQ(f.rec->QryAsString("s", "d"), "");  // present in the body, even empty
  EXPECT_EQ(f.rec->QryAsString("only", "d"), "fromquery");
  EXPECT_EQ(f.rec->QryAsString("missing", "d"), "d");
  // The query's 5 wins over the body's 7.
  EXPECT_EQ(f.rec->QryAsInt("n", -1), 5);
  EXPECT_EQ(f.rec->QryAsInt("bad", -1), -1);  // the body is not consulted
  EXPECT_EQ(f.rec->QryAsInt("m.k", -1), 3);
  // QryAsInt does not take "0x10" and falls to the default, past the body's 1; QryAsInt64 reads
  // the same text as 16.
  EXPECT_EQ(f.rec->QryAsInt("h", -1), -1);
  EXPECT_EQ(f.rec->QryAsInt64("h", -1), 16);
  EXPECT_DOUBLE_EQ(f.rec->QryAsFloat64("f", 0), 2.5);
  EXPECT_DOUBLE_EQ(f.rec->QryAsFloat64("g", 0), 1.5);
  EXPECT_DOUBLE_EQ(f.rec->QryAsFloat64("missing", 9), 9);
  EXPECT_TRUE(f.rec->QryAsBool("flag", false));
  EXPECT_FALSE(f.rec->QryAsBool("no", true));
  EXPECT_TRUE(f.rec->QryAsBool("missing", true));

  // The text getter finds the body's 7 first and removes it; asked again it would give the query's
  // "5".
  EXPECT_EQ(f.rec->QryAsStringEx("n", "", true), "7");
  EXPECT_FALSE(f.rec->Req.Exists("n"));
}

TEST(HttpRecParams, TimesAndRecordsWithoutABody) {
  // Changes the zone of the whole test process and is not put back, so tests that run later in it
  // see the same zone.
  setenv("TZ", "Asia/Shanghai", 1);
  tzset();
  Fixture f("/x?t=2024-03-01%2010:20:30", "", "");
  corekit::Time def = corekit::Time::Date(2000, 1, 1, 0, 0, 0, 0, corekit::Zone::Local());
  corekit::Time t = f.rec->QryAsDateTime("t", def);
  EXPECT_EQ(t.Unix(), corekit::Time::Date(2024, 3, 1, 10, 20, 30, 0, corekit::Zone::Local()).Unix());
  EXPECT_EQ(f.rec->QryAsDateTime("none", def), def);
  // No decode was called, so Req is still none and the getters go from the query straight to the
  // default.
  EXPECT_FALSE(f.rec->Req);
  EXPECT_EQ(f.rec->QryAsInt("none", 4), 4);
}

TEST(HttpRecParams, FormBodiesAreNoParametersAndQueriesPack) {
  Fixture f("/x?q=1&r=2", "q=body&z=3", "application/x-www-form-urlencoded");
  f.rec->CheckDecodeBody();
  // The form body is not parsed, yet CheckDecodeBody leaves an empty object, so z=3 is not found.
  ASSERT_TRUE(f.rec->Req);
  EXPECT_EQ(f.rec->Req.Length(), 0);
  EXPECT_EQ(f.rec->QryAsString("z", "none"), "none");

  Fixture j("/x?q=1&r=2", R"({"q":"body"})");
  j.rec->CheckDecodeBody();
  wrapper::SuperValue packed = wrapper::NewSVObject();
  j.rec->PackRequest2JSON(packed);
  EXPECT_EQ(packed.AsJSONBytes(true), R"({"q":"body","r":"2"})");

  Fixture bad("/x", "not json");
  // False means no error: bad JSON is not a failure of the call, only a failed read is.
  EXPECT_FALSE(bad.rec->DecodeRequestBodyAsJSON());
  EXPECT_EQ(bad.rec->Req.AsJSONBytes(true), "{}");
  EXPECT_EQ(bad.rec->BodyBuf, "not json");
}

TEST(HttpRecReplies, OnceOnlyRepliesAndTheOneThatClaimsNothing) {
  Fixture f("/x");
  f.rec->ResponseText("first");
  f.rec->ResponseText("second");
  f.rec->WriteText("piece");
  f.rec->ResponseAJSON(f.rec->Resp);
  // The claim of "first" stops "second" and "piece"; ResponseAJSON ignores it and adds the empty
  // Resp as {}.
  EXPECT_EQ(f.w.Body, "first{}");

  Fixture one("/x");
  // An integer is no tree, text or bytes, so nothing is written, but the claim is made and blocks
  // the next call.
  one.rec->ResponseJSONValues(int64_t{1});
  EXPECT_EQ(one.w.Code, 200);
  EXPECT_EQ(one.w.Body, "");
  one.rec->ResponseJSONValues("code", 0);  // already claimed
  EXPECT_EQ(one.w.Body, "");

  Fixture pairs("/x");
  pairs.rec->WriteText("a");
  pairs.rec->WriteText("b");
  pairs.rec->ResponseJSONValues("code", 0, "data", 5);
  EXPECT_EQ(pairs.w.Body, R"(ab{"code":0,"data":5})");
  // WriteText had named the text type; the JSON reply sets its own over it without looking.
  EXPECT_EQ(pairs.w.Header().Get("Content-Type"), "application/json");

  Fixture msg("/x");
  msg.rec->ResponseCodeAndMsg(-1, "失败\"x\"");
  EXPECT_EQ(msg.w.Body, R"({"code":-1,"msg":"\u5931\u8D25\"x\""})");

  Fixture text("/x");
  // A single text is taken as ready JSON: sent without quotes around it, yet typed as JSON.
  text.rec->ResponseJSONValues(std::string("[1,2]"));
  EXPECT_EQ(text.w.Body, "[1,2]");
  EXPECT_EQ(text.w.Sent().Get("Content-Type"), "application/json");
}

TEST(HttpRecReplies, TwoThreadsAnsweringGiveOneReply) {
  for (int round = 0; round < 50; round++) {
    // A new record each round, as one claim lasts for good; repeating raises the chance that the
    // threads really overlap.
    Fixture f("/x");
    std::thread a([&] { f.rec->ResponseText("a"); });
    std::thread b([&] { f.rec->ResponseText("b"); });
    a.join();
    b.join();
    // Read after both joins, so the check itself does not race. "ab", "ba" or an empty body would
    // mean that the claim failed.
    EXPECT_TRUE(f.w.Body == "a" || f.w.Body == "b") << f.w.Body;
  }
}

TEST(HttpRecReplies, HooksRunInOrderAndAVetoStopsTheWrite) {
  Fixture f("/x");
  std::vector<std::string> calls;
  f.rec->BeforeRespLs->AddListener("l", [&](const std::any& sender, const corekit::Args& v) {
    // any_cast needs the exact type, so listeners must ask for HttpRec*. The payload is Bytes for
    // ResponseBuf, but a std::string for WriteText.
    EXPECT_EQ(std::any_cast<HttpRec*>(sender), f.rec.get());
    calls.push_back("before:" + std::string(std::any_cast<corekit::Bytes>(v.at(0)).view()));
  });
  f.rec->AfterResponse = [&] { calls.push_back("after"); };
  f.rec->OnResponseFunc = [&](const httpserver::HeaderMap&, std::string_view body) {
    calls.push_back("on:" + std::string(body));
  };
  f.rec->AddAfterResponseListener([&](const httpserver::HeaderMap&, std::string_view) { calls.push_back("l1"); });
  f.rec->AddAfterResponseListener([&](const httpserver::HeaderMap&, std::string_view) { calls.push_back("l2"); });
  f.rec->ResponseBuf("body");
  EXPECT_EQ(calls, (std::vector<std::string>{"before:body", "after", "on:body", "l1", "l2"}));

  Fixture v("/x");
  int vetoes = 0;
  v.rec->OnBeforeResponseFunc = [&](HttpRec&) {
    vetoes++;
    return false;
  };
  v.rec->ResponseAsJSON();
  EXPECT_EQ(v.w.Body, "");
  // The type is set before the veto is asked, so it shows although no body was written.
  EXPECT_EQ(v.w.Header().Get("Content-Type"), "application/json");
  v.rec->OnBeforeResponseFunc = nullptr;
  v.rec->ResponseAsJSON();  // the claim was made
  EXPECT_EQ(v.w.Body, "");
  // The second call stopped at the claim, before any hook could run.
  EXPECT_EQ(vetoes, 1);

  HttpRec none(nullptr, nullptr);
  int told = 0;
  none.BeforeRespLs->AddListener("l", [&](const std::any&, const corekit::Args&) { told++; });
  none.ResponseBuf("x");
  none.ResponseCodeAndMsg(0, "ok");
  // The raw reply reaches the listener before the missing writer ends it; ResponseCodeAndMsg
  // returns earlier, so the count stays 1.
  EXPECT_EQ(told, 1);
  EXPECT_EQ(none.RespFlag.load(), 1);
}

TEST(HttpFuncs, ClientAddressIsForDisplayAndThePeerForDecisions) {
  Request r = NewRequest("GET", "/");
  r.RemoteAddr = "10.0.0.9:5000";
  // Each step adds a source that ranks higher: socket address, then X-Real-Ip, then
  // X-Forwarded-For. The peer address stays the same throughout.
  EXPECT_EQ(GetHttpClientAddr(r), "10.0.0.9:5000");
  r.Header.Set("X-Real-Ip", " 10.1.1.1 ");
  EXPECT_EQ(GetHttpClientAddr(r), "10.1.1.1");
  r.Header.Set("X-Forwarded-For", "  1.2.3.4 , 5.6.7.8");
  EXPECT_EQ(GetHttpClientAddr(r), "1.2.3.4");
  EXPECT_EQ(GetHttpPeerAddr(r), "10.0.0.9:5000");

  httpserver::HeaderMap h;
  h.Add("Accept", "a");
  h.Add("Accept", "b");
  EXPECT_EQ(GetRequestHeaderAsString(h), "Accept:[a b]\r\n");

  ResponseRecorder w;
  AllowCrossAccessSet(&w);
  AllowCrossAccessSet(nullptr);
  EXPECT_EQ(w.Header().Get("Access-Control-Allow-Origin"), "*");
  EXPECT_EQ(w.Header().Get("Access-Control-Allow-Methods"), "POST, GET, OPTIONS, DELETE");

  ResponseRecorder j;
  ResponseJSONValues(&j, corekit::MakeArgs("code", 0, "t", "x"));
  EXPECT_EQ(j.Body, R"({"code":0,"t":"x"})");
  EXPECT_THROW(ResponseJSONValues(&j, corekit::MakeArgs("odd")), std::logic_error);
}

}  // namespace
}  // namespace PrjHttpUtils
