#include <gtest/gtest.h>

#include <mutex>

#include "corekit/format.h"
#include "corekit/io_errors.h"
#include "corekit/values.h"
#include "hux/plg/plgbase/base_pub_node.h"
#include "hux/plg/plgbase/base_sub_node.h"
#include "hux/plg/plgbase/handle_testing.h"
#include "hux/plg/plgbase/subnode_testing.h"

namespace plgbase {
namespace {

using Lines = std::vector<std::string>;

wrapper::SuperValue J(const std::string& json) { return wrapper::NewSVFromBuf(json).first; }


// Notes "topic:args" of every message it takes.
class Heard {
 public:
  subpub::SubCallback Callback() {
    return [this](const std::string&, const std::string& topic, const corekit::Args& args) {
      std::string line = topic + ":";
      for (const std::any& a : args) line += "<" + corekit::FormatValue(a) + ">";
      std::lock_guard lock(mu_);
      lines_.push_back(line);
      return true;
    };
  }
  Lines Take() {
    std::lock_guard lock(mu_);
    return std::exchange(lines_, {});
  }

 private:
  std::mutex mu_;
  Lines lines_;
};

class BaseNodesTest : public ::testing::Test {
 protected:
  void SetUp() override { testing::RegisterTestSubnodes(); }
  std::shared_ptr<subpub::Subchannel> Hub(const std::string& name) { return testing::Hubs().Hub("hub", name); }
  Heard heard;
};

TEST_F(BaseNodesTest, SettingsOfAConfiguration) {
  struct Case {
    const char* conf;
    corekit::StrMap want;
  };
  const Case cases[] = {
      {R"({"url":"conntype=a&topic=t","topic":"u"})",
       {{"conntype", "a"}, {"topic", "u"}, {"url", "conntype=a&topic=t"}}},
      {R"("conntype=b&hub=x%20y")", {{"conntype", "b"}, {"hub", "x y"}}},
      {R"({"url":5,"n":7})", {{"url", "5"}, {"n", "7"}}},
      {R"(42)", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.conf);
    EXPECT_EQ(SubNodeSettings(J(c.conf)), c.want);
  }
}

TEST_F(BaseNodesTest, SubscriberBindsOnceAndRebindsOnChange) {
  BaseSubNode node("own");
  const auto conf = J(R"({"conntype":"hub","hub":"s1","topic":"data"})");
  EXPECT_EQ(node.ReloadConf(conf, heard.Callback()), corekit::ErrUnsupported) << "the hub has no CheckStart";
  EXPECT_EQ(testing::Untimed(node.GetStepMsg()), "checkSub->AddSession:2, checkstart unsupoort!");
  EXPECT_EQ(node.ConfString(), conf.String());
  EXPECT_EQ(node.StatusText(), conf.String() + ", step:" + node.GetStepMsg());
  const std::string sid = node.GetSubSessionID();
  EXPECT_EQ(sid.rfind("own-sub-", 0), 0u) << sid;
  for (const char* topic : {"evt-sub", "evt", "data"}) {
    EXPECT_EQ(Hub("s1")->GetChannelSessionCount(topic), 1) << topic;
  }
  Hub("s1")->Pub("data", 0, corekit::MakeArgs(3, "abc"));
  EXPECT_EQ(heard.Take(), Lines{"data:<3><abc>"});

  const std::string step = node.GetStepMsg();
  EXPECT_FALSE(node.ReloadConf(J(R"({"conntype":"hub","hub":"s1","topic":"data"})"), heard.Callback()));
  EXPECT_EQ(node.GetStepMsg(), step) << "the same text binds once";
  EXPECT_EQ(node.GetSubSessionID(), sid);

  // An empty topic is "sub"; the old subscriptions go before the new ones.
  node.ReloadConnConfString("conntype=hub&hub=s1&topic=", heard.Callback());
  EXPECT_NE(node.GetSubSessionID(), sid) << "a new binding, a new number";
  EXPECT_EQ(Hub("s1")->GetChannelSessionCount("data"), 0);
  Hub("s1")->Pub("data", 0, corekit::MakeArgs(1));
  Hub("s1")->Pub("sub", 0, corekit::MakeArgs(2));
  EXPECT_EQ(heard.Take(), Lines{"sub:<2>"});

  EXPECT_FALSE(node.ReloadConf({}, heard.Callback()));
  EXPECT_EQ(testing::Untimed(node.GetStepMsg()), "closeSub->DelSession:1");
  EXPECT_EQ(node.GetSubSessionID(), "");
  EXPECT_EQ(node.ConfString(), "");
  Hub("s1")->Pub("sub", 0, corekit::MakeArgs(3));
  EXPECT_TRUE(heard.Take().empty()) << "no callback after unbinding";
  EXPECT_EQ(node.Close(), corekit::ErrClosedPipe);
}

TEST_F(BaseNodesTest, FailedBindingsStayInTheStep) {
  struct Case {
    SubNodeRole role;
    const char* conntype;
    std::string err;
  };
  const Case cases[] = {
      {SubNodeRole::kSub, "x", "[subnode.x]未注册创建方法"},
      {SubNodeRole::kPub, "x", "[subnode.x]未注册创建方法"},
      {SubNodeRole::kSub, "plain", "subnode.plain不是corekit.ObjectInnerRef对象"},
      {SubNodeRole::kPub, "quiet", "subnode.quiet不支持IPub接口"},
      {SubNodeRole::kSub, "quiet", "subnode.quiet不支持ISub接口"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.err);
    BasePubNode pub("p");
    BaseSubNode sub("s");
    SubNodeBase& node = c.role == SubNodeRole::kPub ? static_cast<SubNodeBase&>(pub) : sub;
    EXPECT_EQ(node.Close(), corekit::ErrClosedPipe) << "never attempted";
    const auto conf = J(std::string(R"({"conntype":")") + c.conntype + R"(","hub":"f"})");
    corekit::Error err = c.role == SubNodeRole::kPub ? pub.ReloadConf(conf, heard.Callback())
                                                     : sub.ReloadConf(conf, heard.Callback());
    EXPECT_EQ(err.Error(), c.err);
    EXPECT_EQ(testing::Untimed(node.GetStepMsg()), std::string(c.role == SubNodeRole::kPub ? "checkPubNode->checkGetObj"
                                                                                  : "checkSub->AddSession") +
                                              ":-1, err:" + c.err);
    EXPECT_EQ(node.ConfString(), conf.String()) << "kept, so the same text is not tried again";
    EXPECT_NE(node.GetSubSessionID(), "");
    EXPECT_EQ(pub.Pub("t", 0, corekit::MakeArgs(1)), -1);
    EXPECT_EQ(testing::Hubs().Refs().find("quiet"), std::string::npos) << "a refused object is released";
    EXPECT_FALSE(node.Close()) << "after a failed attempt";
  }
  // A publisher's text configuration reports nothing; a subscriber's does.
  BasePubNode pub("p");
  BaseSubNode sub("s");
  EXPECT_FALSE(pub.ReloadConnConfString("conntype=x", nullptr));
  EXPECT_EQ(testing::Untimed(pub.GetStepMsg()), "checkPubNode->checkGetObj:-1, err:[subnode.x]未注册创建方法");
  EXPECT_EQ(sub.ReloadConnConfString("conntype=x", nullptr).Error(), "[subnode.x]未注册创建方法");
}

TEST_F(BaseNodesTest, PublisherPublishesAndHearsItsEvents) {
  BasePubNode node("own");
  auto hub = testing::Hubs().Hub("starthub", "p1");
  Heard out;
  hub->Sub("test", "out", out.Callback());
  hub->Sub("test", "other", out.Callback());
  EXPECT_FALSE(node.ReloadConf(J(R"({"conntype":"starthub","hub":"p1","topic":"out","templ":"{\"a\":1}"})"),
                               heard.Callback()));
  EXPECT_EQ(heard.Take(), Lines{"evt:<2>"}) << "the start's event reached the node";
  EXPECT_EQ(testing::Untimed(node.GetStepMsg()), "checkPubNode->checkGetObj:2");
  EXPECT_EQ(node.GetSubSessionID().rfind("own-pub-", 0), 0u);
  EXPECT_EQ(hub->GetChannelSessionCount("evt-pub"), 1);

  EXPECT_EQ(node.Pub("", 0, corekit::MakeArgs("x")), 1);
  EXPECT_EQ(node.Pub("other", 0, corekit::MakeArgs("y")), 1);
  EXPECT_EQ(out.Take(), (Lines{"out:<x>", "other:<y>"}));
  for (bool pooled : {false, true}) {
    auto v = node.CreateTemplateJSON(pooled);
    EXPECT_EQ(v.AsJSONBytesEx(false, false), R"({"a":1})");
    v.Clear();
  }

  // Without an event callback nothing is subscribed.
  node.ReloadConf(J(R"({"conntype":"starthub","hub":"p1","templ":"{bad"})"), nullptr);
  EXPECT_EQ(hub->GetChannelSessionCount("evt-pub"), 0);
  EXPECT_TRUE(heard.Take().empty());
  EXPECT_EQ(node.CreateTemplateJSON(false).AsJSONBytesEx(false, false), "{}");
  EXPECT_EQ(node.Pub("", 0, corekit::MakeArgs("z")), 0) << "no topic configured: the empty topic";
}

TEST_F(BaseNodesTest, SharedObjectIsReleasedOncePerNode) {
  BasePubNode pub("a");
  BaseSubNode sub("b");
  const auto conf = J(R"({"conntype":"hub","hub":"shared"})");
  pub.ReloadConf(conf, nullptr);
  sub.ReloadConf(conf, heard.Callback());
  EXPECT_NE(testing::Hubs().Refs().find("connstr:hub/shared\nref:2\n"), std::string::npos) << testing::Hubs().Refs();
  EXPECT_FALSE(pub.Close());
  EXPECT_EQ(pub.Close(), corekit::ErrClosedPipe);
  pub.ReloadConf({}, nullptr);
  EXPECT_NE(testing::Hubs().Refs().find("connstr:hub/shared\nref:1\n"), std::string::npos) << testing::Hubs().Refs();
  Hub("shared")->Pub("sub", 0, corekit::MakeArgs(1));
  EXPECT_EQ(heard.Take(), Lines{"sub:<1>"}) << "the object still serves the other node";
  EXPECT_FALSE(sub.Close());
  EXPECT_EQ(testing::Hubs().Refs().find("hub/shared"), std::string::npos);
}

TEST_F(BaseNodesTest, SessionNumbersCountPerRole) {
  BasePubNode p1("x"), p2("y");
  BaseSubNode s1("x");
  const auto conf = J(R"({"conntype":"none"})");
  p1.ReloadConf(conf, nullptr);
  s1.ReloadConf(conf, nullptr);
  p2.ReloadConf(conf, nullptr);
  const int64_t n = std::stoll(p1.GetSubSessionID().substr(6));
  EXPECT_EQ(p1.GetSubSessionID(), "x-pub-" + std::to_string(n));
  EXPECT_EQ(p2.GetSubSessionID(), "y-pub-" + std::to_string(n + 1)) << "a subscriber takes no publisher number";
  EXPECT_EQ(s1.GetSubSessionID().rfind("x-sub-", 0), 0u);
}

}  // namespace
}  // namespace plgbase
