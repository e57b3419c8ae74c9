// A shared stream object's failures on the message page of every plugin
// bound to it, whatever the plugin type and the role of its handle.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "corekit/clock.h"
#include "vek-plugs/sp/ntripcaster/register.h"
#include "vek-plugs/sp/plugin/plugin_testing.h"

namespace plugin {
namespace {

using sputils::testing::Newest;
using testing::Eventually;
using testing::Load;
using testing::Messages;

class NodeFailuresTest : public testing::BridgeTest {
 protected:
  void SetUp() override {
    BridgeTest::SetUp();
    ntripcaster::Register();
  }
};

// How many entries of the plugin's page hold text.
size_t Shown(SpPlgBase& plug, const std::string& text) {
  const std::vector<std::string> lines = Messages(plug);
  return std::count_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(text) != l.npos; });
}

std::shared_ptr<SpPlgBase> LoadPlug(const std::string& json) {
  auto [plug, err] = Load<SpPlgBase>(json);
  EXPECT_FALSE(err) << json << ": " << err.Error();
  return plug;
}

TEST_F(NodeFailuresTest, EveryPluginBoundToTheObjectShowsItsFailureOnce) {
  const std::string node = R"({"conntype":"testnode","addr":"nf-shared"})";
  struct Case {
    std::string id, json;
  };
  const std::vector<Case> cases = {
      {"nf-ex", R"({"id":"nf-ex","type":"plgs.spex","conf":{"connconf":)" + node + "}}"},
      {"nf-2ex", R"({"id":"nf-2ex","type":"plgs.sp2ex","conf":{"subconf":)" + node + "}}"},
      // Both handles of the plugin on the object: still shown once.
      {"nf-cpy", R"({"id":"nf-cpy","type":"plgs.spcpy","conf":{"subconf":)" + node + R"(,"pubconf":)" + node + "}}"},
      // Publishing only, without events.
      {"nf-pub", R"({"id":"nf-pub","type":"plgs.spcpy","conf":{"subconf":{"conntype":"testnode","addr":"nf-other"},)"
                 R"("pubconf":{"conntype":"testnode","addr":"nf-shared","evt":0}}})"},
  };
  std::vector<std::shared_ptr<SpPlgBase>> plugs;
  for (const Case& c : cases) plugs.push_back(LoadPlug(c.json));
  auto shared = sputils::testing::Newest<sputils::testing::SubOnlyNode>("nf-shared");
  ASSERT_TRUE(shared);
  auto& hub = shared->hub;
  // Not failures with an error: nothing to show.
  hub.Pub("evt/notify", 0, corekit::MakeArgs(sputils::kMsgFail, int64_t{5}, std::string("nmea")));
  hub.Pub("evt/notify", 0, corekit::MakeArgs(sputils::kMsgDisconnected, corekit::NewError("gone")));
  hub.Pub("evt/notify", 0, corekit::MakeArgs(sputils::kMsgFail, corekit::NewError("boom")));
  for (size_t i = 0; i < cases.size(); i++) {
    const std::string text = "[" + cases[i].id + "]testnode:boom";
    ASSERT_TRUE(Eventually([&] { return Shown(*plugs[i], text) == 1; })) << text << ::testing::PrintToString(Messages(*plugs[i]));
  }
  // The same failure again at once is the same news; another one is not.
  hub.Pub("evt/notify", 0, corekit::MakeArgs(sputils::kMsgFail, corekit::NewError("boom")));
  hub.Pub("evt/notify", 0, corekit::MakeArgs(sputils::kMsgFail, corekit::NewError("bang")));
  for (size_t i = 0; i < cases.size(); i++) {
    ASSERT_TRUE(Eventually([&] { return Shown(*plugs[i], "[" + cases[i].id + "]testnode:bang") == 1; }));
    EXPECT_EQ(Shown(*plugs[i], "[" + cases[i].id + "]testnode:boom"), 1u);
    EXPECT_EQ(Shown(*plugs[i], "nmea"), 0u);
    EXPECT_EQ(Shown(*plugs[i], "gone"), 0u);
  }
}

// A dial or a login refused shows like a failed operation; without an
// error (a missing setting) there is nothing to show.
TEST_F(NodeFailuresTest, ConnectionFailuresShowLikeFailedOperations) {
  auto plug = LoadPlug(R"({"id":"nf-dial","type":"plgs.spex","conf":{"connconf":"conntype=testnode&addr=nf-dial"}})");
  auto node = Newest();
  node->hub.Pub("evt/notify", 0, corekit::MakeArgs(sputils::kMsgConnectFail, std::any()));
  node->hub.Pub("evt/notify", 0, corekit::MakeArgs(sputils::kMsgConnectFail, corekit::NewError("refused")));
  node->hub.Pub("evt/notify", 0, corekit::MakeArgs(sputils::kMsgFail, corekit::NewError("last")));
  ASSERT_TRUE(Eventually([&] { return Shown(*plug, "[nf-dial]testnode:last") == 1; }));
  EXPECT_EQ(Shown(*plug, "[nf-dial]testnode:refused"), 1u) << ::testing::PrintToString(Messages(*plug));
}

TEST_F(NodeFailuresTest, AHandleUnboundHearsNoMore) {
  auto plug = LoadPlug(R"({"id":"nf-gone","type":"plgs.spex","conf":{"connconf":"conntype=testnode&addr=nf-old"}})");
  auto old = Newest();
  LoadPlug(R"({"id":"nf-gone","type":"plgs.spex","conf":{"connconf":"conntype=testnode&addr=nf-new"}})");
  auto now = Newest();
  old->hub.Pub("evt/notify", 0, corekit::MakeArgs(sputils::kMsgFail, corekit::NewError("stale")));
  now->hub.Pub("evt/notify", 0, corekit::MakeArgs(sputils::kMsgFail, corekit::NewError("fresh")));
  ASSERT_TRUE(Eventually([&] { return Shown(*plug, "[nf-gone]testnode:fresh") == 1; }));
  EXPECT_EQ(Shown(*plug, "[nf-gone]testnode:stale"), 0u);
}

TEST_F(NodeFailuresTest, AFailureRepeatedWithoutPauseIsToldOnceAndAgainAfterAQuietMinute) {
  corekit::ScopedTestClock clock;
  auto plug = LoadPlug(R"({"id":"nf-retry","type":"plgs.spex","conf":{"connconf":"conntype=testnode&addr=nf-retry"}})");
  auto node = Newest();
  auto fail = [&] { node->hub.Pub("evt/notify", 0, corekit::MakeArgs(sputils::kMsgFail, corekit::NewError("busy"))); };
  const std::string text = "[nf-retry]testnode:busy";
  fail();
  ASSERT_TRUE(Eventually([&] { return Shown(*plug, text) == 1; }));
  // A listener retrying every 30 s: never a quiet minute.
  for (int i = 0; i < 4; i++) {
    clock.Advance(30 * corekit::Second);
    fail();
  }
  clock.Advance(61 * corekit::Second);
  fail();
  // Notes keep their order: once the last is there, all are.
  node->hub.Pub("evt/notify", 0, corekit::MakeArgs(sputils::kMsgFail, corekit::NewError("last")));
  ASSERT_TRUE(Eventually([&] { return Shown(*plug, "[nf-retry]testnode:last") == 1; }));
  EXPECT_EQ(Shown(*plug, text), 2u) << ::testing::PrintToString(Messages(*plug));
}

// A port held by a socket of the test: every listen on it fails.
class TakenPort {
 public:
  TakenPort() {
    fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    EXPECT_EQ(::listen(fd, 1), 0);
    socklen_t n = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n);
    port = ntohs(a.sin_port);
  }
  ~TakenPort() { ::close(fd); }
  std::string Addr() const { return "127.0.0.1:" + std::to_string(port); }

 private:
  int fd = -1;
  uint16_t port = 0;
};

TEST_F(NodeFailuresTest, ACasterNodesListenFailureShowsOnEachPluginUsingIt) {
  TakenPort taken;
  const std::string addr = taken.Addr();
  // Two plugins on one caster node, listening on a port already taken: the
  // first with both sides of a mount point, the second joining once the
  // first has seen the failure.
  auto first = LoadPlug(R"({"id":"nf-relay-a","type":"plgs.spcpy","conf":{)"
                        R"("subconf":"conntype=caster.ntripserver&connstr=)" + addr + R"(&mountpoint=A&auth=apw",)"
                        R"("pubconf":"conntype=caster.pub.ntripclient&connstr=)" + addr + R"(&mountpoint=A"}})");
  const std::string failure = ":侦听失败, network:tcp4, addr:" + addr + ", ";
  // The listener fails on its own thread, before or after the second side
  // is bound: the side that hears it first names it.
  ASSERT_TRUE(Eventually([&] {
    return Shown(*first, "[nf-relay-a]caster.ntripserver" + failure) +
               Shown(*first, "[nf-relay-a]caster.pub.ntripclient" + failure) ==
           1;
  })) << ::testing::PrintToString(Messages(*first));
  auto second = LoadPlug(R"({"id":"nf-relay-b","type":"plgs.spcpy","conf":{)"
                         R"("subconf":"conntype=testnode&addr=nf-b-in",)"
                         R"("pubconf":"conntype=caster.pub.ntripclient&connstr=)" + addr + R"(&mountpoint=A&auth=u:p"}})");
  ASSERT_TRUE(Eventually([&] { return Shown(*second, "[nf-relay-b]caster.pub.ntripclient" + failure) == 1; }))
      << ::testing::PrintToString(Messages(*second));
  // Heard by both sides of the first, noted before the second's: shown once.
  EXPECT_EQ(Shown(*first, failure), 1u) << ::testing::PrintToString(Messages(*first));
}

}  // namespace
}  // namespace plugin
