#include "hux/plg/plgbase/plg_subpubnode.h"

#include <gtest/gtest.h>

#include "corekit/format.h"
#include "hux/plg/plgbase/handle_testing.h"
#include "hux/plg/plgbase/plugs_register.h"
#include "hux/plg/plgbase/subnode_testing.h"

namespace plgbase {
namespace {

using Lines = std::vector<std::string>;


class SubPubNodeTest : public testing::RegistryTest {
 protected:
  void SetUp() override {
    RegisterNodePlugs();
    testing::RegisterTestSubnodes();
    RegistryTest::SetUp();
  }
  std::shared_ptr<PlgSubPubNode> Load(const std::string& conf) {
    auto r = PlgCheckReloadFromJSONStr(R"({"id":"spn","type":"plgs.subpubnode","conf":)" + conf + "}");
    EXPECT_FALSE(r.err);
    return std::dynamic_pointer_cast<PlgSubPubNode>(FindPlug("spn"));
  }
  std::any Status(const std::shared_ptr<PlgSubPubNode>& p, const std::string& query) {
    return p->DoStatusRequestRequest(corekit::MakeArgs(query));
  }
  wrapper::SuperValue Status99(const std::shared_ptr<PlgSubPubNode>& p) {
    return std::any_cast<wrapper::SuperValue>(Status(p, "type=99"));
  }
  std::shared_ptr<subpub::Subchannel> Hub(const std::string& name) { return testing::Hubs().Hub("hub", name); }
  // The plugin's warnings and infos, as "level:text".
  Lines Logged(testing::LogCapture& log) {
    Lines out;
    for (const std::string& line : log.Lines()) {
      if (line.rfind("spn:", 0) == 0) out.push_back(line.substr(4));
    }
    return out;
  }
};

TEST_F(SubPubNodeTest, StatusShowsTheFailedBinding) {
  auto p = Load(R"({"subconf":"conntype=x"})");
  ASSERT_TRUE(p);
  auto st = Status99(p);
  Lines keys;
  for (int64_t i = 0; i < st.Length(); i++) keys.push_back(st.KeyNameByIndex(i));
  EXPECT_EQ(keys, (Lines{"submonitor", "subnode", "pubmonitor", "pubnode", "lastmsg", "msgShowLvl", "now"}));
  const std::string subnode = st.StringByName("subnode", "");
  const std::string head = "conntype=x, step:";
  ASSERT_EQ(subnode.rfind(head, 0), 0u) << subnode;
  EXPECT_EQ(testing::Untimed(subnode.substr(head.size())), "checkSub->AddSession:-1, err:[subnode.x]未注册创建方法");
  EXPECT_EQ(st.StringByName("pubnode", "?"), ", step:") << "never bound";
  EXPECT_EQ(st.AsInt64("msgShowLvl", 0), 2);

  const std::string index =
      "page:<div><a href=\"status?type=99\">status</a></div>"
      "<div><a href=\"status?type=98&n=100&searchval=\">msglist</a></div>"
      "<div><a href=\"status?type=97&lvl=\">msgshowlvl</a></div>"
      "<div><a href=\"status?type=1&n=100&searchval=\">lst</a></div>";
  EXPECT_EQ(testing::DataText(p->DoStatusRequestRequest({})), index);
  EXPECT_EQ(testing::DataText(Status(p, "type=5")), index);
  EXPECT_EQ(testing::DataText(Status(p, "type=1")), "[]");
  EXPECT_EQ(std::any_cast<std::shared_ptr<utils::SyncCycleList>>(Status(p, "type=98")), p->MsgList());
}

TEST_F(SubPubNodeTest, DataIsCopiedFromHubToHub) {
  auto p = Load(R"({"subconf":{"conntype":"hub","hub":"in","topic":"data"},
                    "pubconf":{"conntype":"hub","hub":"out","topic":"fwd"}})");
  Lines seen;
  Hub("out")->Sub("spy", "fwd", [&seen](const std::string&, const std::string&, const corekit::Args& args) {
    seen.push_back(testing::DataText(args.at(0)));
    return true;
  });
  struct Case {
    corekit::Args args;
    int64_t taken;
  };
  const Case cases[] = {
      {corekit::MakeArgs(3, "abc"), 1},
      {corekit::MakeArgs(3, corekit::Bytes(std::string("de"))), 1},
      {corekit::MakeArgs(3, 42), 0},
      {corekit::MakeArgs(3), 0},
      {corekit::MakeArgs(11, "x", "fgh"), 1},
      {corekit::MakeArgs(33, "x", 7), 0},
      {corekit::MakeArgs("text"), 1},
      {corekit::Args{}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(corekit::FormatValue(c.args.empty() ? std::any() : c.args[0]));
    EXPECT_EQ(Hub("in")->Pub("data", 0, c.args), c.taken);
  }
  EXPECT_EQ(seen, (Lines{"b:abc", "b:de", "b:fgh"}));
  const std::string sub = Status99(p).StringByName("submonitor", "");
  EXPECT_TRUE(sub.ends_with(" 3")) << "three messages: " << sub;
  Hub("out")->Unsub("spy", "fwd");

  // Without a publisher the data is dropped; without a subscriber nothing
  // arrives any more.
  Load(R"({"subconf":{"conntype":"hub","hub":"in","topic":"data"}})");
  EXPECT_EQ(Hub("in")->Pub("data", 0, corekit::MakeArgs(3, "abc")), 1);
  Load(R"({})");
  EXPECT_EQ(Hub("in")->Pub("data", 0, corekit::MakeArgs(3, "abc")), 0);
  EXPECT_EQ(testing::Untimed(Status99(p).StringByName("subnode", "").substr(7)), "closeSub->DelSession:1");
}

TEST_F(SubPubNodeTest, EventsBecomeMessages) {
  auto p = Load(R"({"subconf":{"conntype":"hub","hub":"ev","topic":"data"},
                    "pubconf":{"conntype":"hub","hub":"ev2"}})");
  testing::LogCapture log;
  const corekit::Error boom = corekit::NewError("boom");
  struct Case {
    const char* hub;
    const char* topic;
    corekit::Args args;
    std::string logged;   // "" when nothing is logged
    std::string lastmsg;  // "" when it stays
  };
  const Case cases[] = {
      {"ev", "evt-sub", corekit::MakeArgs(10, boom), "5:sub连接出现异常:boom", "sub连接出现异常:boom"},
      {"ev", "evt", corekit::MakeArgs(20, "a", 1), "4:[sub][a 1]", "sub消息:[a 1]"},
      {"ev", "evt", corekit::MakeArgs(21, boom, "x", 2), "5:sub出现异常:boom, [x 2]", "sub异常:boom"},
      {"ev", "evt", corekit::MakeArgs(21, boom), "5:sub出现异常:boom", "sub异常:boom"},
      {"ev", "evt", corekit::MakeArgs(21, "y"), "5:sub出现异常:[y]", ""},
      {"ev", "evt", corekit::MakeArgs(10, "not an error"), "", ""},
      {"ev2", "evt-pub", corekit::MakeArgs(2), "4:pub连接成功", ""},
      {"ev2", "evt-pub", corekit::MakeArgs(5, "x"), "5:pub连接断开:x", ""},
      {"ev2", "evt", corekit::MakeArgs(10, boom), "5:pub连接出现异常:boom", "pub连接出现异常:boom"},
      {"ev2", "evt", corekit::MakeArgs(20, "m"), "4:[pub][m]", "消息:[m]"},
      {"ev2", "evt", corekit::MakeArgs(21, boom), "5:pub出现异常:boom", "pub异常:boom"},
      {"ev2", "evt", corekit::MakeArgs(21, "z"), "", ""},
      {"ev2", "evt", corekit::MakeArgs(4, corekit::Bytes(std::string("12345"))), "", ""},
  };
  std::string last;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.logged + c.lastmsg);
    const size_t before = Logged(log).size();
    const int32_t entries = p->MsgList()->Count();
    Hub(c.hub)->Pub(c.topic, 0, c.args);
    const Lines now = Logged(log);
    if (c.logged.empty()) {
      EXPECT_EQ(now.size(), before);
    } else {
      ASSERT_EQ(now.size(), before + 1);
      EXPECT_EQ(now.back(), c.logged);
      EXPECT_EQ(p->MsgList()->Count(), entries + 1);
    }
    if (!c.lastmsg.empty()) last = c.lastmsg;
    EXPECT_EQ(testing::Untimed(Status99(p).StringByName("lastmsg", "")), last.empty() ? "untimed:" : last);
  }
  EXPECT_TRUE(Status99(p).StringByName("pubmonitor", "").ends_with(" 1"));

  // Level 3 hides the level-2 messages; the level is kept without "lvl".
  EXPECT_EQ(testing::DataText(Status(p, "type=97&lvl=3")), R"({"code":0,"lvl":3})");
  EXPECT_EQ(testing::DataText(Status(p, "type=97&lvl=")), R"({"code":0,"lvl":3})");
  const size_t before = Logged(log).size();
  Hub("ev2")->Pub("evt-pub", 0, corekit::MakeArgs(5, "x"));
  EXPECT_EQ(Logged(log).size(), before);
  Load(R"({"msgshowlvl":1})");
  EXPECT_EQ(Status99(p).AsInt64("msgShowLvl", 0), 1);
}

TEST_F(SubPubNodeTest, CloseUnbindsBoth) {
  Load(R"({"subconf":{"conntype":"hub","hub":"c1"},"pubconf":{"conntype":"hub","hub":"c2"}})");
  EXPECT_NE(testing::Hubs().Refs().find("hub/c1"), std::string::npos);
  EXPECT_EQ(Hub("c1")->GetChannelSessionCount("sub"), 1);
  PlgLoadCloseConfEx("spn", 0);
  EXPECT_EQ(testing::Hubs().Refs().find("hub/c1"), std::string::npos);
  EXPECT_EQ(testing::Hubs().Refs().find("hub/c2"), std::string::npos);
  EXPECT_EQ(Hub("c1")->GetChannelSessionCount("sub"), 0);
  EXPECT_EQ(Hub("c1")->Pub("sub", 0, corekit::MakeArgs(3, "abc")), 0);
}

}  // namespace
}  // namespace plgbase
