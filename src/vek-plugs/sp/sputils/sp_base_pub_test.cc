#include "vek-plugs/sp/sputils/sp_base_pub.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "corekit/format.h"
#include "vek-plugs/sp/sputils/sp_base_sub.h"
#include "vek-plugs/sp/sputils/sp_testing.h"

namespace sputils {
namespace {

using testing::Newest;

class SpBasePubTest : public ::testing::Test {
 protected:
  void SetUp() override { testing::RegisterTestNodes(); }
};

// Every argument of every publication as text: "topic|a|b".
std::vector<std::string> Sent(const std::shared_ptr<testing::TestNode>& n) {
  std::vector<std::string> out;
  for (const auto& s : n->Taken()) {
    std::string line = s.topic;
    for (const auto& a : s.args) line += "|" + corekit::FormatValue(a);
    out.push_back(line);
  }
  return out;
}

TEST_F(SpBasePubTest, TopicIsWrappedAndThePublishOptionAppended) {
  struct Row {
    const char* conf;
    const char* given;
    const char* sent;
  } rows[] = {
      {"topic=a&topicprefix=p/&topicsuffix=/s", "", "p/a/s|x"},
      {"topic=a&topicprefix=p/&topicsuffix=/s", "b", "p/b/s|x"},
      {"topic=a", "b", "b|x"},
      {"", "", "|x"},
      {"opt=qos1", "t", "t|x|qos1"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.conf) + " / " + row.given);
    SpBasePub h("q1");
    ASSERT_FALSE(h.ReloadConfString(std::string("conntype=testnode&addr=wrap&") + row.conf, nullptr));
    EXPECT_EQ(h.Pub(row.given, 0, corekit::MakeArgs(std::string("x"))), 1);
    EXPECT_EQ(Sent(Newest()), (std::vector<std::string>{row.sent}));
    h.Close();
  }
}

TEST_F(SpBasePubTest, EventsReachTheCallbackOfTheCurrentBindingOnly) {
  std::vector<std::string> heard;
  auto cb = [&](const std::string& sid, const std::string& topic, const corekit::Args& args) {
    heard.push_back(topic + ":" + corekit::FormatValue(args[0]) + ":" + (sid.starts_with("q2-pub-") ? "sid" : sid));
    return true;
  };
  SpBasePub h("q2");
  ASSERT_FALSE(h.ReloadConfString("conntype=testnode&addr=evt-a", cb));
  auto a = Newest();
  // Subscribed before the start: the start's own event is heard.
  EXPECT_EQ(heard, (std::vector<std::string>{"evt/notify:5:sid"}));
  a->hub.Pub(kTopicNotifyExt, 0, corekit::MakeArgs(kMsgWritten));
  ASSERT_FALSE(h.ReloadConfString("conntype=testnode&addr=evt-b", cb));
  a->hub.Pub(kTopicNotify, 0, corekit::MakeArgs(kMsgDisconnected));
  EXPECT_EQ(heard, (std::vector<std::string>{"evt/notify:5:sid", "evt/notifyext:9:sid", "evt/notify:5:sid"}));
  h.Close();

  SpBasePub quiet("q3");
  ASSERT_FALSE(quiet.ReloadConfString("conntype=testnode&addr=evt-none", nullptr));
  // Only the watch that takes failures to the owner's page.
  EXPECT_EQ(Newest()->hub.GetChannelCount(), 1);
  EXPECT_EQ(Newest()->hub.GetChannelSessionCount(kTopicNotify), 1);
  quiet.Close();
}

TEST_F(SpBasePubTest, WithoutPublishCapabilityTheHandleIsBoundButNotValid) {
  SpBasePub h("q4");
  ASSERT_FALSE(h.ReloadConfString("conntype=testsubonly&addr=nopub", nullptr));
  EXPECT_FALSE(h.Valid());
  EXPECT_EQ(h.Pub("t", 0, {}), -1);
  EXPECT_TRUE(h.GetStepMsg().ends_with("checkPubNode->checkGetObj:2, checkstart unsupoort!")) << h.GetStepMsg();
  bool ran = false;
  h.CheckPubFunc([&] { ran = true; });
  EXPECT_FALSE(ran);

  ASSERT_FALSE(h.ReloadConfString("conntype=testnode&addr=haspub", nullptr));
  EXPECT_TRUE(h.Valid());
  h.CheckPubFunc([&] { ran = true; });
  EXPECT_TRUE(ran);
  EXPECT_EQ(h.StatusText(), "node:haspub");

  // An empty map unbinds.
  ASSERT_FALSE(h.ReloadConfMap({}, nullptr));
  EXPECT_FALSE(h.Valid());
  EXPECT_EQ(h.Pub("t", 0, {}), -1);
  EXPECT_TRUE(h.GetStepMsg().ends_with("closePub->ReleaseRef:1")) << h.GetStepMsg();

  EXPECT_EQ(h.ReloadConfString("conntype=nosuch&topic=kept", nullptr).Error(), "[sp.nosuch]未注册创建方法");
  EXPECT_EQ(h.GetDefaultTopic(), "kept");
}

TEST_F(SpBasePubTest, JSONMessagesStartFromTheTemplate) {
  struct Row {
    const char* templ;
    const char* sent;
  } rows[] = {
      {"%7B%22a%22%3A1%7D", R"(t|{"a":1,"b":"北"})"},
      {"not-json", R"(t|{"b":"北"})"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.templ);
    SpBasePub h("q5");
    ASSERT_FALSE(h.ReloadConfString(std::string("conntype=testnode&addr=json&templ=") + row.templ, nullptr));
    h.CheckPubJSONFunc("t", 0, [](wrapper::SuperValue& v) { v.SetKeyString("b", "北"); });
    EXPECT_EQ(Sent(Newest()), (std::vector<std::string>{row.sent}));
    h.Close();
  }
}

TEST_F(SpBasePubTest, PublisherSessionsCountApartFromSubscriberSessions) {
  auto number = [](const std::string& sid) { return std::stoll(sid.substr(sid.rfind('-') + 1)); };
  SpBasePub p1("q6"), p2("q6");
  ASSERT_FALSE(p1.ReloadConfString("conntype=testnode&addr=count", nullptr));
  for (int i = 0; i < 3; i++) {
    SpBaseSub s("q6");
    ASSERT_FALSE(s.ReloadConfString("conntype=testnode&addr=count", [](auto&&...) { return true; }));
  }
  ASSERT_FALSE(p2.ReloadConfString("conntype=testnode&addr=count", nullptr));
  EXPECT_EQ(number(p2.GetSubSessionID()), number(p1.GetSubSessionID()) + 1);
}

}  // namespace
}  // namespace sputils
