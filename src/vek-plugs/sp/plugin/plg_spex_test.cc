#include "vek-plugs/sp/plugin/plg_spex.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hux/MyProj/PrjHttpUtils/html_pages.h"
#include "vek-plugs/sp/plugin/plugin_testing.h"

namespace plugin {
namespace {

using sputils::testing::Newest;
using testing::Load;
using testing::Messages;
using testing::Page;
using testing::Taken;

class PlgSPExTest : public testing::BridgeTest {};

subpub::SubCallback Keep(Taken& t) {
  return [&t](const std::string&, const std::string& topic, const corekit::Args& args) {
    EXPECT_EQ(args.size(), 1u);
    t.Add(topic, args.at(0));
    return true;
  };
}

corekit::Args DataMsg(const std::string& text) {
  return corekit::MakeArgs(sputils::kMsgData, corekit::Bytes(text), std::string("src"));
}

TEST_F(PlgSPExTest, SubscribersGetDataOnlyAndFollowARebind) {
  auto [ex, err] = Load<PlgSPEx>(
      R"({"id":"ex1","type":"plgs.spex","conf":{"connconf":{"conntype":"testnode","addr":"ex-a"}}})");
  ASSERT_FALSE(err);
  ASSERT_TRUE(ex);
  auto a = Newest();
  EXPECT_EQ(a->starts.load(), 1);
  Taken first, second, events;
  ex->Sub("s1", "DATA", Keep(first));
  ex->Sub("s1", "DATA", Keep(second));  // replaces the first
  ex->Sub("s2", "evt/notify", Keep(events));
  a->hub.Pub("DATA", 0, DataMsg("one"));
  a->hub.Pub("evt/notify", 0, corekit::MakeArgs(sputils::kMsgDisconnected, std::string(), std::string("gone")));
  EXPECT_TRUE(first.Lines().empty());
  EXPECT_EQ(second.Lines(), (std::vector<std::string>{"DATA|one"}));
  EXPECT_TRUE(events.Lines().empty());

  ASSERT_FALSE(Load<PlgSPEx>(R"({"id":"ex1","type":"plgs.spex","conf":{"connconf":"conntype=testnode&addr=ex-b"}})")
                   .second);
  auto b = Newest();
  ASSERT_NE(b, a);
  a->hub.Pub("DATA", 0, DataMsg("old"));
  b->hub.Pub("DATA", 0, DataMsg("new"));
  EXPECT_EQ(second.Lines(), (std::vector<std::string>{"DATA|one", "DATA|new"}));
  EXPECT_EQ(ex->Pub("out", 0, corekit::MakeArgs(std::string("p"))), 1);
  ASSERT_EQ(b->Taken().size(), 1u);
  EXPECT_EQ(b->Taken()[0].topic, "out");

  EXPECT_TRUE(ex->Unsub("s1", "DATA"));
  b->hub.Pub("DATA", 0, DataMsg("after"));
  EXPECT_EQ(second.Lines().size(), 2u);
}

TEST_F(PlgSPExTest, UnregisteredConntypeIsListedAndAValidOneRestoresTheSubscriptions) {
  auto [ex, err] = Load<PlgSPEx>(R"({"id":"ex2","type":"plgs.spex","conf":{"connconf":"conntype=testnode&addr=ex-c"}})");
  ASSERT_FALSE(err);
  Taken got;
  ex->Sub("s1", "DATA", Keep(got));
  auto [again, bad] = Load<PlgSPEx>(R"({"id":"ex2","type":"plgs.spex","conf":{"connconf":"conntype=nosuch"}})");
  EXPECT_EQ(bad.Error(), "[sp.nosuch]未注册创建方法");
  EXPECT_EQ(again, ex);
  EXPECT_TRUE(Messages(*ex).back().ends_with("创建SPObject异常:[sp.nosuch]未注册创建方法")) << Messages(*ex).back();
  EXPECT_EQ(ex->Pub("out", 0, {}), -1);
  Taken ignored;
  ex->Sub("s9", "DATA", Keep(ignored));  // nothing bound: not recorded

  ASSERT_FALSE(Load<PlgSPEx>(R"({"id":"ex2","type":"plgs.spex","conf":{"connconf":"conntype=testnode&addr=ex-d"}})")
                   .second);
  Newest()->hub.Pub("DATA", 0, DataMsg("back"));
  EXPECT_EQ(got.Lines(), (std::vector<std::string>{"DATA|back"}));
  EXPECT_TRUE(ignored.Lines().empty());
}

TEST_F(PlgSPExTest, StatusPagesAndTheMessageLevel) {
  auto [ex, err] = Load<PlgSPEx>(R"({"id":"ex3","type":"plgs.spex","conf":{"connconf":""}})");
  ASSERT_FALSE(err);
  EXPECT_TRUE(Messages(*ex).empty());  // an empty connconf binds and logs nothing
  EXPECT_EQ(std::any_cast<std::string>(Page(*ex, "type=97&lvl=3")), R"({"code":0,"lvl":3})");
  EXPECT_EQ(std::any_cast<std::string>(Page(*ex, "type=97")), R"({"code":0,"lvl":3})");
  Load<PlgSPEx>(R"({"id":"ex3","type":"plgs.spex","conf":{"connconf":"conntype=nosuch"}})");
  EXPECT_TRUE(Messages(*ex).empty());  // level 2 is below 3
  EXPECT_EQ(std::any_cast<wrapper::SuperValue>(Page(*ex, "type=1")).AsJSONBytesEx(false, false), "[]");
  auto st = std::any_cast<wrapper::SuperValue>(Page(*ex, "type=99"));
  EXPECT_EQ(st.AsInt64("msgShowLvl", 0), 3);
  EXPECT_FALSE(st.StringByName("now", "").empty());
  EXPECT_EQ(std::any_cast<PrjHttpUtils::HtmlPage>(Page(*ex, "")).html,
            "<div><a href=\"status?type=99\">status</a></div>"
            "<div><a href=\"status?type=98&n=100&searchval=\">msglist</a></div>"
            "<div><a href=\"status?type=97&lvl=\">msgshowlvl</a></div>"
            "<div><a href=\"status?type=1&n=100&searchval=\">lst</a></div>");
}

}  // namespace
}  // namespace plugin
