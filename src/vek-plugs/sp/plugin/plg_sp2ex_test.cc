/*
 * Loads a PlgSP2Ex, feeds its subscriber through the test object's hub and checks where the
 * payloads end up. Three cases are covered: an output offering Pub, one taking dispatched data,
 * and an id that names no plugin. The checks follow Feed() without waiting, so they also demand
 * that delivery is finished when the hub's Pub returns.
 */
#include "vek-plugs/sp/plugin/plg_sp2ex.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hux/MyProj/PrjHttpUtils/html_pages.h"
#include "vek-plugs/sp/plugin/plugin_testing.h"

namespace plugin {
namespace {

using sputils::testing::Newest;
using testing::Load;
using testing::Page;
using testing::StatusMember;

class PlgSP2ExTest : public testing::BridgeTest {
 protected:
  // Publishes a data message (bytes) and a value message on "DATA" of the
  // newest test object, and an event.
  static void Feed() {
    // Newest() picks the object made last, so Feed() must follow the load whose subscriber it is
    // to reach.
    auto n = Newest();
    n->hub.Pub("DATA", 0, corekit::MakeArgs(sputils::kMsgData, corekit::Bytes(std::string("b1")), std::string("s")));
    n->hub.Pub("DATA", 0, corekit::MakeArgs(sputils::kMsgValue, int64_t{7}, std::string("s")));
    n->hub.Pub("evt/notify", 0, corekit::MakeArgs(sputils::kMsgConnected, std::string("x"), std::string()));
  }
};

TEST_F(PlgSP2ExTest, OutputThatOffersPubGetsThePayloadOnItsTopic) {
  // Two lines per row, though Feed() publishes three messages: the event must leave none. The
  // prefix goes before either topic, so p/ gives p/DATA from the arrival topic and p/X from the
  // configured one.
  struct Row {
    const char* output;
    std::vector<std::string> want;
  } rows[] = {
      {R"("o1")", {"DATA|b1", "DATA|7"}},
      {R"({"id":"o1","topic-prefix":"p/"})", {"p/DATA|b1", "p/DATA|7"}},
      {R"({"id":"o1","topic":"X","topic-prefix":"p/"})", {"p/X|b1", "p/X|7"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.output);
    auto [out, oerr] = Load<testing::PubPlug>(R"({"id":"o1","type":"test.sp.pubplug"})");
    ASSERT_TRUE(out);
    auto [ex, err] = Load<PlgSP2Ex>(std::string(R"({"id":"x1","type":"plgs.sp2ex","conf":{"subconf":)") +
                                    R"("conntype=testnode&addr=s2e-a","output":)" + row.output + "}}");
    ASSERT_FALSE(err);
    Feed();
    EXPECT_EQ(out->taken.Lines(), row.want);
    plgbase::DeferPlugs();
  }
}

TEST_F(PlgSP2ExTest, OtherOutputsGetThePayloadAsData) {
  auto [sink, serr] = Load<testing::SinkPlug>(R"({"id":"k1","type":"test.sp.sinkplug"})");
  auto [ex, err] = Load<PlgSP2Ex>(
      R"({"id":"x2","type":"plgs.sp2ex","conf":{"subconf":"conntype=testnode&addr=s2e-b","output":{"id":"k1","topic":"Y"}}})");
  ASSERT_FALSE(err);
  Feed();
  EXPECT_EQ(sink->taken.Lines(), (std::vector<std::string>{"Y|b1", "Y|7"}));
  EXPECT_TRUE(StatusMember(*ex, "output").starts_with("k1-test.sp.sinkplug(0x")) << StatusMember(*ex, "output");
  EXPECT_TRUE(StatusMember(*ex, "output").ends_with(")-Y")) << StatusMember(*ex, "output");
  EXPECT_EQ(StatusMember(*ex, "sub"), "node:s2e-b");
}

TEST_F(PlgSP2ExTest, UnknownOutputDropsTheDataSilently) {
  auto [ex, err] = Load<PlgSP2Ex>(
      R"({"id":"x3","type":"plgs.sp2ex","conf":{"subconf":"conntype=testnode&addr=s2e-c","output":"nobody"}})");
  // ReloadConf returns only the subscriber's binding error, so an output that resolves to nothing
  // still loads.
  ASSERT_FALSE(err);
  Feed();
  EXPECT_EQ(StatusMember(*ex, "output"), "nobody(nil)");
  EXPECT_TRUE(testing::Messages(*ex).empty());
  // The list link appears because IndexListsItems() is true for this type.
  EXPECT_NE(std::any_cast<PrjHttpUtils::HtmlPage>(Page(*ex, "")).html.find(">lst</a>"), std::string::npos);
}

}  // namespace
}  // namespace plugin
