#include "pkg/vekvrs/vrs_client.h"

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "corekit/clock.h"
#include "corekit/text_split.h"
#include "corekit/tasks/test_waits.h"
#include "hux/goutils/gnss/rtcm_any_buf.h"
#include "pkg/vekvrs/register.h"
#include "pkg/vekvrs/vrs_frames.h"
#include "pkg/vekvrs/vrs_testing.h"
#include "vek-plugs/sp/sputils/sp_testing.h"

namespace vekvrs {
namespace {

using namespace std::string_literals;
using sputils::testing::TestNode;

// What a subscriber of the client was handed.
struct Inbox {
  struct Got {
    std::string topic;
    corekit::Args args;
  };
  subpub::SubCallback Callback() {
    return [this](const std::string&, const std::string& topic, const corekit::Args& args) {
      std::lock_guard lock(mu);
      got.push_back({topic, args});
      return true;
    };
  }
  std::vector<Got> Taken() {
    std::lock_guard lock(mu);
    return got;
  }
  std::mutex mu;
  std::vector<Got> got;
};

// A request as the upstream service reads it: the identifier and the flag.
struct Request {
  std::string id;
  std::string flag;
};

class VekVrsClient : public ::testing::Test {
 protected:
  void SetUp() override { sputils::testing::RegisterTestNodes(); }

  // A client whose transports are test nodes of their own.
  std::shared_ptr<VekVrsReqCli> NewClient(const std::string& extra = "") {
    const std::string tag = std::to_string(++seq);
    reqAddr = "req" + tag;
    respAddr = "resp" + tag;
    auto c = std::make_shared<VekVrsReqCli>("startvrsid=120000&req.conntype=testnode&req.addr=" + reqAddr +
                                            "&resp.conntype=testnode&resp.addr=" + respAddr + extra);
    clients.push_back(c);
    return c;
  }
  static std::shared_ptr<TestNode> Node(const std::string& addr) { return sputils::testing::Newest(addr); }
  std::vector<Request> Requests() {
    std::vector<Request> out;
    for (const auto& s : Node(reqAddr)->Taken()) {
      const std::string frame = std::any_cast<corekit::Bytes>(s.args.at(0)).str();
      const auto fields = corekit::SplitN(std::string_view(frame).substr(3, frame.size() - 7), ",", 9);
      EXPECT_EQ(fields.size(), 8u);
      EXPECT_EQ(fields.at(0), "e" + std::string(fields.at(7)));
      out.push_back({std::string(fields.at(7)), std::string(fields.at(6))});
    }
    return out;
  }
  void Respond(uint32_t id, std::string_view rtcm, uint32_t dis = 1500) {
    Node(respAddr)->hub.Pub(sputils::kTopicData, 0,
                            corekit::MakeArgs(sputils::kMsgData,
                                              corekit::Bytes(testing::ResponseFrame(id, dis, "AB1", "CD22", "EF33", rtcm)),
                                              std::string("vrs/resp")));
  }

  void TearDown() override {
    for (auto& c : clients) (void)c->Close();
  }

  int seq = 0;
  std::string reqAddr, respAddr;
  std::vector<std::shared_ptr<VekVrsReqCli>> clients;
};

TEST_F(VekVrsClient, OnePointPerTopicStartedAtOnceAndStoppedOnce) {
  auto c = NewClient();
  ASSERT_FALSE(c->CheckStart());
  Inbox a, b, other;
  c->Sub("a", "30.5,114.4,25", a.Callback());
  ASSERT_TRUE(tasks::Eventually([&] { return Requests().size() == 1; }));
  c->Sub("b", "30.5,114.4,25", b.Callback());  // shares the point: no request of its own
  c->Sub("o", "31,115,10", other.Callback());
  ASSERT_TRUE(tasks::Eventually([&] { return Requests().size() == 2; }));
  EXPECT_EQ(c->GetStatus({}).substr(0, 4), "c:2,");

  EXPECT_FALSE(c->Unsub("a", "1,2,3"));
  EXPECT_TRUE(c->Unsub("a", "30.5,114.4,25"));
  EXPECT_TRUE(c->Unsub("b", "30.5,114.4,25"));
  ASSERT_TRUE(tasks::Eventually([&] { return Requests().size() == 3; }));
  const auto r = Requests();
  EXPECT_EQ(r[0].id, "120001");
  EXPECT_EQ(r[0].flag, "0");
  EXPECT_EQ(r[1].id, "120002");
  EXPECT_EQ(r[2].id, "120001");
  EXPECT_EQ(r[2].flag, "1");  // a second after the start, not held back
  EXPECT_EQ(c->GetStatus({}).substr(0, 4), "c:1,");
}

TEST_F(VekVrsClient, QueuedRequestsGoOutBeforeTheClientCloses) {
  // The client store closes a client right after its last subscriber has
  // left, while the start and stop requests may still wait for a worker.
  for (int run = 0; run < 20; run++) {
    SCOPED_TRACE("run " + std::to_string(run));
    auto c = NewClient();
    ASSERT_FALSE(c->CheckStart());
    Inbox a;
    c->Sub("a", "30.5,114.4,25", a.Callback());
    EXPECT_TRUE(c->Unsub("a", "30.5,114.4,25"));
    ASSERT_FALSE(c->Close());
    const auto r = Requests();
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[0].flag, "0");
    EXPECT_EQ(r[1].id, "120001");
    EXPECT_EQ(r[1].flag, "1");
  }
}

TEST_F(VekVrsClient, KeepAliveSendsWhenTheLastRequestIsTenSecondsOld) {
  corekit::ScopedTestClock clock;
  auto c = NewClient();
  ASSERT_FALSE(c->CheckStart());
  Inbox a;
  c->Sub("a", "30.5,114.4,25", a.Callback());
  ASSERT_TRUE(tasks::Eventually([&] { return Requests().size() == 1; }));
  clock.Advance(9900 * corekit::Millisecond);
  c->KeepAlive();
  EXPECT_EQ(Requests().size(), 1u);
  clock.Advance(100 * corekit::Millisecond);
  c->KeepAlive();
  EXPECT_EQ(Requests().size(), 2u);
}

TEST_F(VekVrsClient, EventTopicsMakeNoPoint) {
  auto c = NewClient();
  Inbox events;
  c->Sub("e", sputils::kTopicNotify, events.Callback());
  ASSERT_FALSE(c->CheckStart());
  ASSERT_EQ(events.Taken().size(), 1u);
  EXPECT_EQ(std::any_cast<int64_t>(events.Taken()[0].args.at(0)), sputils::kMsgStarted);
  EXPECT_EQ(c->GetStatus({}).substr(0, 4), "c:0,");
  EXPECT_TRUE(c->Unsub("e", sputils::kTopicNotify));
}

TEST_F(VekVrsClient, ResponsesReachTheirPointAsExinfoSays) {
  struct Case {
    std::string exinfo;
    size_t deliveries;
  };
  for (const Case& k : std::vector<Case>{{"0", 1}, {"1", 2}, {"2", 1}, {"3", 1}}) {
    SCOPED_TRACE("exinfo " + k.exinfo);
    auto c = NewClient("&exinfo=" + k.exinfo);
    ASSERT_FALSE(c->CheckStart());
    Inbox a;
    c->Sub("a", "30.5,114.4,25", a.Callback());
    Respond(999999, "LOST");  // no such point: dropped
    Respond(120001, "RTCM");
    ASSERT_TRUE(tasks::Eventually([&] { return a.Taken().size() == k.deliveries; }));
    const auto got = a.Taken();
    EXPECT_EQ(got[0].topic, "120001");
    EXPECT_EQ(std::any_cast<std::string>(got[0].args.at(2)), "vrs/resp");
    if (k.exinfo == "2") {
      EXPECT_EQ(std::any_cast<int64_t>(got[0].args.at(0)), sputils::kMsgValue);
      const auto& p = std::any_cast<std::shared_ptr<const VrsPack>>(got[0].args.at(1));
      EXPECT_EQ(p->RtcmBuf.view(), "RTCM");
      EXPECT_EQ(p->RespChannel, "vrs/resp");
      continue;
    }
    const std::string data = std::any_cast<corekit::Bytes>(got[0].args.at(1)).str();
    if (k.exinfo == "3") {
      const std::string text = "id=120001&s1=AB1\0&s2=CD22&s3=EF33&d1=1.50&f=9&G=10&R=8&E=7&C3=6&C2=5&J=2&ch=vrs/resp"s;
      ASSERT_EQ(static_cast<uint8_t>(data[0]), text.size());
      EXPECT_EQ(data.substr(1), text + "RTCM");
      continue;
    }
    EXPECT_EQ(data, "RTCM");
    if (k.exinfo == "1") {
      gnss::GnssRtcmAnyBuf info;
      ASSERT_TRUE(gnss::DecodeGnssRtcmAny(info, std::any_cast<corekit::Bytes>(got[1].args.at(1)).view()));
      EXPECT_EQ(info.MsgID, 10);
      corekit::StrMap m;
      m.URLFormDecode(info.DataBuf);
      EXPECT_EQ(m["type"], "alg");
      EXPECT_EQ(m["0"], "vrs/resp");
      EXPECT_EQ(m["1"], "AB1,CD22,EF33,1.50,G:10,R:8,E:7,C3:6,C2:5,J:2,F:9");  // the zero byte dropped
    }
  }
}

TEST_F(VekVrsClient, AFailedBindIsReportedAndTriedAgain) {
  // A transport type that is registered only after the first bind.
  static int runs = 0;
  const std::string late = "vrslate" + std::to_string(++runs);
  auto c = std::make_shared<VekVrsReqCli>("req.conntype=" + late + "&req.addr=x&resp.conntype=testnode&resp.addr=late");
  clients.push_back(c);
  Inbox events;
  c->Sub("e", sputils::kTopicNotify, events.Callback());
  EXPECT_TRUE(c->CheckStart());
  ASSERT_EQ(events.Taken().size(), 1u);
  EXPECT_EQ(std::any_cast<int64_t>(events.Taken()[0].args.at(0)), sputils::kMsgConnectFail);

  c->KeepAlive();  // the same failure is not reported again
  EXPECT_EQ(events.Taken().size(), 1u);
  ASSERT_FALSE(sputils::RegisterSpType({"sp." + late},
                                       {"addr"},
                                       sputils::ListedKeys({"addr"}), [](const std::string& key) {
    return std::any(corekit::ObjectPtr(std::make_shared<TestNode>(key)));
  }));
  c->KeepAlive();
  ASSERT_EQ(events.Taken().size(), 2u);
  EXPECT_EQ(std::any_cast<int64_t>(events.Taken()[1].args.at(0)), sputils::kMsgStarted);
  EXPECT_FALSE(c->CheckStart());
}

TEST(VekVrsFactory, SubscribersShareAClientByItsOwnSettingsOnly) {
  sputils::testing::RegisterTestNodes();
  Register();
  auto make = [](const std::string& topic, const std::string& exinfo) {
    corekit::StrMap m{{"conntype", "vekvrs"}, {"topic", topic}, {"exinfo", exinfo}, {"req.conntype", "testnode"}};
    auto [ref, err] = sputils::CheckCreateSPObjRef(m);
    EXPECT_FALSE(err);
    return ref;
  };
  auto a = make("1,2,3", "0");
  auto b = make("4,5,6", "0");
  auto c = make("1,2,3", "2");
  EXPECT_EQ(a.get(), b.get());
  EXPECT_NE(a.get(), c.get());
  for (const auto& r : {a, b, c}) r->ReleaseRef();
}

}  // namespace
}  // namespace vekvrs
