#include "hux/plg/plgnet/json_post_clt.h"

#include <gtest/gtest.h>

#include <regex>

#include "corekit/clock.h"
#include "corekit/time_text.h"
#include "hux/goutils/utils/logger_testing.h"
#include "hux/goutils/utils/runtime_testing.h"
#include "hux/goutils/utils/subscribe_center.h"
#include "hux/goutils/whttp/http_client.h"
#include "hux/plg/plgbase/plug_load.h"
#include "hux/plg/plgbase/registry.h"
#include "hux/plg/plgnet/http_plugs_testing.h"

namespace plgnet {
namespace {

using utils::Eventually;

// Keeps every POST body and answers with the status and body set; the
// first request can be held until a gate opens.
class PostSink {
 public:
  PostSink()
      : srv_(httpserver::HandlerOf([this](httpserver::ResponseWriter& w, httpserver::Request& r) { serve(w, r); })) {}
  std::string URL(std::string_view path = "/sink") const { return srv_.URL(path); }
  // The "n" members of each batch's records, batch by batch.
  std::vector<std::vector<int64_t>> Batches() {
    std::vector<std::vector<int64_t>> out;
    for (const auto& b : Bodies()) {
      auto list = wrapper::NewSVFromBuf(b).first.ValueByName("list");
      out.emplace_back();
      for (int64_t i = 0; i < list.Length(); i++) out.back().push_back(list.ValueByIndex(i).AsInt64("n", -1));
    }
    return out;
  }
  std::vector<std::string> Bodies() {
    std::lock_guard lock(mu_);
    return bodies_;
  }
  size_t Count() {
    std::lock_guard lock(mu_);
    return bodies_.size();
  }
  std::vector<std::string> Paths() {
    std::lock_guard lock(mu_);
    return paths_;
  }
  void Reply(int status, std::string body = "") {
    std::lock_guard lock(mu_);
    status_ = status;
    reply_ = std::move(body);
  }
  std::string ContentType() {
    std::lock_guard lock(mu_);
    return contentType_;
  }
  utils::Gate* holdFirst = nullptr;

 private:
  void serve(httpserver::ResponseWriter& w, httpserver::Request& r) {
    int status;
    std::string reply;
    bool first;
    {
      std::lock_guard lock(mu_);
      bodies_.push_back(r.ReadBody().first);
      paths_.push_back(r.URL.Path);
      contentType_ = r.Header.Get("Content-Type");
      first = bodies_.size() == 1;
      status = status_;
      reply = reply_;
    }
    if (first && holdFirst) holdFirst->Pass();
    w.WriteHeader(status);
    w.Write(reply);
  }

  httpserver::testing::TestServer srv_;
  std::mutex mu_;
  std::vector<std::string> bodies_;
  std::vector<std::string> paths_;
  std::string contentType_;
  int status_ = 200;
  std::string reply_;
};

class JsonPostTest : public ::testing::Test {
 protected:
  // The shared client's one-time curl and OpenSSL set-up runs here, on the
  // test's thread: OpenSSL's exit clean-up frees the state of this thread,
  // not that of a worker thread still running at exit.
  void SetUp() override { (void)whttp::SharedHttpClient(); }
  void TearDown() override {
    if (plug) testing::Release(*plug);
  }
  void Make(const std::string& more = "") {
    plug = testing::MakePlug<PlgCacheHttpClt>(
        "net.http.cache.clt", "jpc", R"({"idle_sleep_interval_secs":0,"url":")" + sink.URL() + "\"" + more + "}");
  }
  void Send(int64_t n) { ASSERT_FALSE(plug->SendKVs("t", corekit::MakeArgs("n", n))); }
  std::string Status() { return testing::StatusPage(*plug, "").Body; }

  utils::testing::ScopedCaptureLogger log;
  PostSink sink;
  std::shared_ptr<PlgCacheHttpClt> plug;
};

TEST_F(JsonPostTest, BatchesOfTenInQueueOrder) {
  utils::Gate gate;
  sink.holdFirst = &gate;
  Make();
  Send(0);
  ASSERT_TRUE(Eventually([&] { return sink.Count() == 1; }));
  for (int64_t n = 1; n <= 25; n++) Send(n);
  gate.Open();
  ASSERT_TRUE(Eventually([&] { return sink.Count() == 4; }));
  std::vector<std::vector<int64_t>> want{{0}, {}, {}, {}};
  for (int64_t n = 1; n <= 25; n++) want[1 + (n - 1) / 10].push_back(n);
  EXPECT_EQ(sink.Batches(), want);
  EXPECT_EQ(sink.ContentType(), "application/json");
  auto last = wrapper::NewSVFromBuf(sink.Bodies().back()).first;
  EXPECT_EQ(last.KeyNameByIndex(1), "t");
  EXPECT_NEAR(static_cast<double>(last.AsInt64("t", 0)), static_cast<double>(corekit::Now().Unix()), 30);
}

TEST_F(JsonPostTest, RecordsFromSendKVs) {
  auto early = testing::MakePlug<PlgCacheHttpClt>("net.http.cache.clt", "jpc-early");
  EXPECT_EQ(early->SendKVs("t", corekit::MakeArgs("a", 1)).Error(), "插件尚未进行初始化");

  Make();
  auto tree = wrapper::NewSVFromBuf(R"({"n":2,"x":"y"})").first;
  ASSERT_FALSE(plug->SendKVs("t1", corekit::MakeArgs("a", 1)));
  ASSERT_FALSE(plug->SendKVs("t1", corekit::MakeArgs("odd")));
  ASSERT_FALSE(plug->SendKVs("t1", corekit::MakeArgs(tree)));
  tree.SetKeyString("x", "changed after queueing");
  ASSERT_FALSE(plug->SendKVs("t2", corekit::MakeArgs(int64_t{5}, "skipped", "b", "2")));
  std::vector<std::string> records;
  ASSERT_TRUE(Eventually([&] {
    records.clear();
    for (const auto& b : sink.Bodies()) {
      auto list = wrapper::NewSVFromBuf(b).first.ValueByName("list");
      for (int64_t i = 0; i < list.Length(); i++) records.push_back(list.ValueByIndex(i).AsJSONBytesEx(false, false));
    }
    return records.size() >= 3;
  }));
  EXPECT_EQ(records,
            (std::vector<std::string>{R"({"topic":"t1","a":1})", R"({"n":2,"x":"y"})", R"({"topic":"t2","b":"2"})"}));

  testing::Release(*plug);
  EXPECT_FALSE(plug->SendKVs("t", corekit::MakeArgs("a", 1)));
  EXPECT_NE(Status().find("cache(raw in):0, pushfail:0\r\n"), std::string::npos) << Status();
}

TEST_F(JsonPostTest, FailedBatchesStayCachedTheOldestGivesWayAndAllAreRetriedInOrder) {
  sink.Reply(503);
  Make();
  for (int64_t n = 1; n <= 6; n++) {
    const size_t before = sink.Count();
    Send(n);
    // Two more attempts: a whole pass began after the record was queued.
    ASSERT_TRUE(Eventually([&] { return sink.Count() >= before + 2; }));
  }
  EXPECT_NE(Status().find("cache(pacakge):5, max:5\r\n"), std::string::npos) << Status();
  EXPECT_NE(Status().find("]响应异常[503]:Content-Length:[0]\r\n"), std::string::npos) << Status();
  auto failed = sink.Batches();
  // Every failed attempt was the oldest batch: 1 until it gave way to 6.
  EXPECT_EQ(failed.front(), std::vector<int64_t>{1});
  EXPECT_EQ(failed.back(), std::vector<int64_t>{2});

  sink.Reply(200, R"({"code":0})");
  const size_t before = sink.Count();
  ASSERT_TRUE(Eventually([&] { return sink.Count() == before + 5; }));
  auto all = sink.Batches();
  EXPECT_EQ(std::vector(all.end() - 5, all.end()), (std::vector<std::vector<int64_t>>{{2}, {3}, {4}, {5}, {6}}));
  EXPECT_TRUE(Eventually([&] { return Status().find("cache(pacakge):0, max:5\r\n") != std::string::npos; }));
}

TEST_F(JsonPostTest, OtherRepliesCountAsDelivered) {
  struct Case {
    int status;
    const char* body;
    const char* warning;  // logged, or empty
  } cases[] = {
      {500, "boom", ""},
      {200, R"({"code":-1,"msg":"no"})", "jpc|5|提交数据后,响应异常: "},
      {200, "", ""},
  };
  Make();
  int64_t n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.status);
    sink.Reply(c.status, c.body);
    const size_t before = sink.Count();
    Send(++n);
    ASSERT_TRUE(Eventually([&] { return sink.Count() == before + 1; }));
    // The next record goes out on its own: the delivered batch left.
    Send(++n);
    ASSERT_TRUE(Eventually([&] { return sink.Count() == before + 2; }));
    EXPECT_EQ(sink.Batches().back(), std::vector<int64_t>{n});
    if (*c.warning) {
      EXPECT_TRUE(log.logger->Has(c.warning));
    }
  }
}

TEST_F(JsonPostTest, TheTargetFollowsTheClock) {
  factory::RegisterVar("jpc.sinkpath", std::string("/sink"));
  plug = testing::MakePlug<PlgCacheHttpClt>(
      "net.http.cache.clt", "jpc",
      R"({"idle_sleep_interval_secs":0,"url":")" + sink.URL("$$jpc.sinkpath$$/$ss$") + "\"}");
  Send(1);
  ASSERT_TRUE(Eventually([&] { return sink.Count() == 1; }));
  const std::string first = sink.Paths()[0];
  EXPECT_EQ(first.rfind("/sink/", 0), 0u) << first;
  ASSERT_TRUE(Eventually([&] { return "/sink/" + corekit::NowString().substr(17) != first; }));
  Send(2);
  ASSERT_TRUE(Eventually([&] { return sink.Count() == 2; }));
  EXPECT_NE(sink.Paths()[1], first);
}

TEST_F(JsonPostTest, NoTargetDropsTheBatches) {
  plug = testing::MakePlug<PlgCacheHttpClt>("net.http.cache.clt", "jpc", R"({"idle_sleep_interval_secs":0})");
  Send(7);
  // The status shows the batch as it is sent, and its count once it left.
  ASSERT_TRUE(Eventually([&] {
    const std::string s = Status();
    return s.find(R"("n":7)") != std::string::npos && s.find("cache(pacakge):0, max:5\r\n") != std::string::npos;
  })) << Status();
  EXPECT_NE(Status().find("time:" + corekit::NowString().substr(0, 10)), std::string::npos) << Status();
}

// Takes the batches handed to it.
class BatchSinkPlug : public corekit::Object, public plgbase::IDispatchData {
 public:
  corekit::Error DispatchData(const std::string& topic, const std::any&, const std::any& data,
                              const std::any&) override {
    std::lock_guard lock(mu);
    got.push_back(topic + "|" + std::any_cast<wrapper::SuperValue>(data).AsJSONBytesEx(false, false));
    return {};
  }
  std::vector<std::string> Got() {
    std::lock_guard lock(mu);
    return got;
  }
  std::mutex mu;
  std::vector<std::string> got;
};

TEST_F(JsonPostTest, AnOutputPluginTakesTheBatchesInsteadOfTheURL) {
  static const bool once = [] {
    factory::RegisterCreateFunc("jpc.batch.sink", [](const corekit::Args&) {
      return std::pair{std::any(corekit::ObjectPtr(std::make_shared<BatchSinkPlug>())), corekit::Error()};
    });
    return true;
  }();
  (void)once;
  ASSERT_FALSE(plgbase::PlgCheckReloadFromJSONStr(R"({"id":"jpc-out","type":"jpc.batch.sink"})").err);
  auto out = std::dynamic_pointer_cast<BatchSinkPlug>(plgbase::FindPlug("jpc-out"));
  ASSERT_TRUE(out);
  Make(R"(,"output":{"id":"jpc-out","topic":"batches"})");
  Send(1);
  ASSERT_TRUE(Eventually([&] { return out->Got().size() == 1; }));
  std::string got = out->Got()[0];
  EXPECT_EQ(got.substr(0, got.find(",\"t\":")), R"(batches|{"list":[{"topic":"t","n":1}])");
  EXPECT_EQ(sink.Count(), 0u);
  EXPECT_EQ(Status().rfind("output:jpc-out-jpc.batch.sink(0x", 0), 0u) << Status();

  // A configuration without "output" resets the handle: the URL serves again.
  ASSERT_FALSE(testing::Reconf(*plug, "{}"));
  Send(2);
  ASSERT_TRUE(Eventually([&] { return sink.Count() == 1; }));
  EXPECT_EQ(sink.Batches(), (std::vector<std::vector<int64_t>>{{2}}));
  plgbase::PlgLoadCloseConfEx("jpc-out", 0);
}

TEST_F(JsonPostTest, RecordsArriveThroughTheInputHandle) {
  auto centre = utils::NewSubscribeCenter();
  static std::shared_ptr<utils::SubscribeCenter> current;
  current = centre;
  static const bool once = [] {
    factory::RegisterCreateFunc("jpc.source", [](const corekit::Args&) {
      return std::pair{std::any(corekit::ObjectPtr(current)), corekit::Error()};
    });
    return true;
  }();
  (void)once;
  ASSERT_FALSE(plgbase::PlgCheckReloadFromJSONStr(R"({"id":"jpc-src","type":"jpc.source"})").err);
  Make(R"(,"input-ex":{"id":"jpc-src","topic":"recs"})");
  EXPECT_EQ(centre->DispatchData("recs", std::any(), std::any(wrapper::NewSVFromBuf(R"({"n":9})").first), {}), 1);
  ASSERT_TRUE(Eventually([&] { return sink.Count() == 1; }));
  EXPECT_EQ(sink.Batches(), (std::vector<std::vector<int64_t>>{{9}}));
  // Released with the plugin.
  testing::Release(*plug);
  EXPECT_EQ(centre->ChannelSubscribeCount("recs"), 0);
  plgbase::PlgLoadCloseConfEx("jpc-src", 0);
}

TEST_F(JsonPostTest, StatusTextHidesSecretsOfTheTarget) {
  sink.Reply(200, R"({"code":0,"token":"tok-1"})");
  plug = testing::MakePlug<PlgCacheHttpClt>(
      "net.http.cache.clt", "jpc",
      R"({"idle_sleep_interval_secs":0,"url":")" + sink.URL("/sink?token=url-secret") + "\"}");
  ASSERT_FALSE(plug->SendKVs("t", corekit::MakeArgs("password", "pw-1", "n", 1)));
  ASSERT_TRUE(Eventually([&] { return Status().find("\"code\":0") != std::string::npos; }));
  const std::string st = Status();
  const std::regex shape(
      "output:\\(nil\\)\r\n"
      "cache\\(raw in\\):0, pushfail:0\r\n"
      "cache\\(pacakge\\):0, max:5\r\n"
      "\\[\\d{4} \\d\\d:\\d\\d:\\d\\d\\]consume:\\d+\\.\\d\\d \\(s\\)\r\n"
      "time:\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d, url:http://127\\.0\\.0\\.1:\\d+/sink\\?token=\\*{8}\r\n"
      "={32}\r\n"
      "post\r\n[^]*\r\n\r\n\r\n"
      "response\\(响应如果出现异常, 则会中断, 而且会进行重试\\)\r\n[^]*");
  EXPECT_TRUE(std::regex_match(st, shape)) << st;
  EXPECT_NE(st.find(R"("password":"********")"), std::string::npos) << st;
  for (const char* secret : {"url-secret", "pw-1", "tok-1"}) EXPECT_EQ(st.find(secret), std::string::npos) << secret;
}

}  // namespace
}  // namespace plgnet
