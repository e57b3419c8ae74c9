#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "corekit/bytes.h"
#include "corekit/url_form.h"
#include "pkg/mqmsg/frame.h"
#include "pkg/mqmsg/mq_binmsg_req.h"
#include "pkg/mqmsg/mq_binmsg_resp.h"
#include "pkg/mqmsg/register.h"
#include "vek-plugs/sp/redis/redis_testing.h"
#include "vek-plugs/sp/sputils/sp_object.h"

namespace mqmsg {
namespace {

using redis::Inbox;
using tasks::Eventually;

corekit::StrMap confOf(const std::string& text) {
  corekit::StrMap m;
  m.URLFormDecode(text);
  return m;
}

// The node of a configuration, with its reference released at the end.
struct Bound {
  explicit Bound(const std::string& text) {
    redis::RegisterRedisOnce();
    Register();
    auto [r, err] = sputils::CheckCreateSPObjRef(confOf(text));
    EXPECT_FALSE(err);
    ref = r;
    node = std::dynamic_pointer_cast<MqBinmsgNode>(std::any_cast<corekit::ObjectPtr>(ref->GetObject()));
  }
  ~Bound() { ref->ReleaseRef(); }
  corekit::ObjectInnerRefPtr ref;
  std::shared_ptr<MqBinmsgNode> node;
};

TEST(MqBinmsgTest, KeysCountOnlyDebugConsumernumAndThePrefixedOnes) {
  const std::string base = "conntype=mqbinmsgreq&resp.conntype=redis&resp.connstr=127.0.0.1:1";
  Bound a(base + "&consumernum=1&topic=x"), b(base + "&consumernum=2"), c(base + "&consumernum=1&topic=y");
  EXPECT_NE(a.node, b.node);
  EXPECT_EQ(a.node, c.node);
  Bound resp("conntype=mqbinmsgresp&resp.conntype=redis&resp.connstr=127.0.0.1:1&consumernum=1");
  EXPECT_NE(std::dynamic_pointer_cast<MqBinmsgResp>(resp.node), nullptr);
}

TEST(MqBinmsgTest, RequesterWithoutRequestPathStartsAndRefusesToSend) {
  for (const std::string debug : {"0", "1"}) {
    SCOPED_TRACE(debug);
    Bound req("conntype=mqbinmsgreq&resp.conntype=redis&resp.connstr=127.0.0.1:1&resp.topic=a&debug=" + debug);
    Inbox events(*req.node, {sputils::kTopicNotify});
    EXPECT_FALSE(req.node->CheckStart());
    EXPECT_EQ(events.Lines(), (std::vector<std::string>{"evt/notify|5"}));
    EXPECT_EQ(req.node->ExecuteAction(0, corekit::MakeArgs(std::string("uuid=1"))).second, ErrSend);
    EXPECT_EQ(req.node->ExecuteAction(0, {}).second.Error(), "无效的参数");
    const auto status = req.node->GetStatus({});
    const auto own = status.rfind("初始化MqReqClient");
    ASSERT_NE(own, std::string::npos) << status;
    EXPECT_EQ(status.substr(own), debug == "1" ? "初始化MqReqClient, msg:" : "初始化MqReqClient");
  }
}

TEST(MqBinmsgTest, FailedBindingIsReportedOnceAndNotRetried) {
  Bound req("conntype=mqbinmsgreq&resp.conntype=nosuch");
  Inbox events(*req.node, {sputils::kTopicNotify});
  auto err = req.node->CheckStart();
  ASSERT_TRUE(err);
  EXPECT_EQ(events.Lines(), (std::vector<std::string>{"evt/notify|4|" + err.Error()}));
  EXPECT_FALSE(req.node->CheckStart());
  EXPECT_NE(req.node->GetStatus({}).find("初始化MqReqClient异常:" + err.Error()), std::string::npos);
  req.node->WaitDone();  // never well started: at once
}

TEST(MqBinmsgTest, RequestAndReplyRoundTripOverRedis) {
  REDIS_TEST_SERVER_OR_SKIP(addr);
  const std::string q = redis::TestKey("q1"), a = redis::TestKey("a7");
  const std::string redisAt = "conntype=redis&connstr=" + addr;
  auto prefixed = [](const std::string& prefix, const std::string& text) {
    std::string out;
    for (const auto& [k, v] : confOf(text)) out += "&" + prefix + k + "=" + corekit::QueryEscape(v);
    return out;
  };
  Bound req("conntype=mqbinmsgreq" + prefixed("req.", redisAt + "&topic=" + q) +
            prefixed("resp.", redisAt + "&topic=" + a));
  Bound resp("conntype=mqbinmsgresp" + prefixed("req.", redisAt + "&topic=" + q) + prefixed("resp.", redisAt));
  ASSERT_FALSE(req.node->CheckStart());
  ASSERT_FALSE(resp.node->CheckStart());
  auto* responder = dynamic_cast<MqBinmsgResp*>(resp.node.get());

  std::mutex mu;
  std::vector<std::string> frames;
  resp.node->Sub("server", sputils::kTopicData, [&](const std::string&, const std::string&, const corekit::Args& args) {
    const auto frame = std::any_cast<corekit::Bytes>(args.at(1));
    auto [head, body, err] = ExtractMsg(frame.view());
    {
      std::lock_guard lock(mu);
      frames.push_back(head);
    }
    auto h = confOf(head);
    const std::string topic = h.StringByName("resptopic", "");
    responder->ExecuteAction(0, corekit::MakeArgs(topic, "uuid=" + h.StringByName("uuid", ""), corekit::Bytes(std::string("payload"))));
    responder->ExecuteAction(0, corekit::MakeArgs(topic, std::string("uuid=r8"), int64_t{5}));
    responder->ExecuteAction(0, corekit::MakeArgs(topic, std::string("x=1"), corekit::Bytes(std::string("nouuid"))));
    return true;
  });
  Inbox r7(*req.node, {"r7"}, "r7"), r8(*req.node, {"r8"}, "r8"), none(*req.node, {""}, "none");
  const std::string head = "uuid=r7&resptopic=" + a + "&flag=0";
  // The subscriptions are made in the background: ask until answered.
  ASSERT_TRUE(Eventually([&] {
    EXPECT_FALSE(req.node->ExecuteAction(0, corekit::MakeArgs(head)).second);
    return r7.Has("r7|0|payload|uuid=r7") && r8.Has("r8|0||uuid=r8") && none.Has("|0|nouuid|x=1");
  }));
  std::lock_guard lock(mu);
  EXPECT_EQ(frames.front(), head);
  resp.node->Unsub("server", sputils::kTopicData);
}

}  // namespace
}  // namespace mqmsg
