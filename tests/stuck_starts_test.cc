// quorin with a plugin whose start waits on a peer that takes the
// connection and never answers (a black hole), between two plugins of no
// concern (the types whose start waits on a peer; the stream nodes, the
// databases and the account plugin dial in the background already): the later plugin loads, an edit of the list is applied, the
// change history shows the plugin starting, SIGTERM ends the process, and
// once the peer goes away the start's end reaches the pages.
#include <gtest/gtest.h>

#include <csignal>
#include <ostream>
#include <string>

#include "misbehaving_peer.h"
#include "quorin_testing.h"

namespace {

using namespace quorin_testing;

struct Row {
  const char* name;
  // Definitions before "later", "ADDR" the black hole's address; the one
  // that waits on it has the id "p".
  std::string plugins;
  std::string failedPage;  // where the start's failure shows once the peer is gone; "" none
  std::string failedText;
};

// Named in test listings by its name, not its bytes.
void PrintTo(const Row& row, std::ostream* os) { *os << row.name; }

const std::string kHello = R"({"id":"first","type":"plg.hello","conf":{}})";
const std::string kLater = R"({"id":"later","type":"plg.hello","conf":{}})";
const std::string kEdited = R"({"id":"edited","type":"plg.hello","conf":{}})";

class StuckStartsTest : public QuorinHost, public ::testing::WithParamInterface<Row> {
 protected:
  std::string list(const Row& row, const MisbehavingPeer& peer, bool edited) {
    return "[" + kHello + "," + ReplaceAll(row.plugins, "ADDR", peer.Addr()) + "," + kLater +
           (edited ? "," + kEdited : "") + "]";
  }
  bool loaded(const std::string& id) { return httpDo(port, "GET", "/plug/" + id + "/status").body == "hello world"; }
  std::string history() { return httpDo(port, "GET", "/plug/changed?json=1&searchval=p").body; }
};

const Row kRows[] = {
    {"ListLoaderMySQL",
     R"({"id":"ds","type":"db.datasource","conf":{"datasource":[{"id":"hole",)"
     R"("connstring":"u:pw@tcp(ADDR)/db?timeout=0"}]}},)"
     R"({"id":"p","type":"utils.plug.maker.mix","conf":{"sql":"select 1","datasource":"hole",)"
     R"("load-delay-secs":0,"reload-interval-secs":0}})",
     "", ""},
    {"ListLoaderHTTP",
     R"({"id":"p","type":"utils.plug.maker.mix","conf":{"url":"http://ADDR/list",)"
     R"("load-delay-secs":0,"reload-interval-secs":0}})",
     "/plug/p/status?type=98&n=100&searchval=", "获取URL:http://"},
    {"S2TableHTTP", R"({"id":"p","type":"plgs.s2interpose","conf":{"url":"http://ADDR/cells"}})", "", ""},
    {"S2ItrfOffsetsHTTP", R"({"id":"p","type":"plgs.s2itrf.offset","conf":{"url":"http://ADDR/cells"}})", "", ""},
    {"ItrfVelocitiesHTTP", R"({"id":"p","type":"gnss.vrs.itrf.velocity","conf":{"url":"http://ADDR/v"}})", "", ""},
};

TEST_P(StuckStartsTest, AStartWaitingOnABlackHoleHoldsNoOtherPluginNorTheExit) {
  const Row& row = GetParam();
  MisbehavingPeer hole(Misbehaviour::kSilent);
  writeList("[" + kHello + "]");
  start();
  ASSERT_TRUE(eventually([&] { return loaded("first"); })) << output();
  writeList(list(row, hole, false));
  EXPECT_TRUE(eventually([&] { return loaded("later"); })) << output();
  EXPECT_TRUE(eventually([&] { return history().find("[p]插件启动中") != std::string::npos; })) << history();
  writeList(list(row, hole, true));
  EXPECT_EQ(httpDo(port, "POST", "/sys/reload").status, 200);
  EXPECT_TRUE(eventually([&] { return loaded("edited"); })) << output();
  EXPECT_GE(hole.Dials(), 1) << "the start waits on the black hole";
  EXPECT_EQ(signalAndAwait(SIGTERM), 0) << output();

  // Again, until the peer goes away.
  start();
  const bool starting = eventually([&] { return history().find("[p]插件启动中") != std::string::npos; });
  EXPECT_TRUE(starting) << history();
  hole.Hangup();
  if (starting) {
    EXPECT_TRUE(eventually([&] { return history().find("[p]插件启动中") == std::string::npos; })) << history();
  }
  if (!row.failedPage.empty()) {
    EXPECT_TRUE(eventually([&] {
      return httpDo(port, "GET", row.failedPage).body.find(row.failedText) != std::string::npos;
    })) << httpDo(port, "GET", row.failedPage).body;
  }
  EXPECT_EQ(signalAndAwait(SIGTERM), 0) << output();
}

INSTANTIATE_TEST_SUITE_P(Types, StuckStartsTest, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<Row>& info) { return std::string(info.param.name); });

}  // namespace
