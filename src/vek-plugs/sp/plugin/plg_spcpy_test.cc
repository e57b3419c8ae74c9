/*
 * Runs PlgSPCpy between several kinds of endpoint: TCP client to TCP server, testnode to testnode,
 * and a caster source to publishers that do or do not only queue. The TCP and caster cases wait
 * with Eventually for listeners and connections that come up on their own time, while the testnode
 * case reads its result straight after publishing. The last case loads broken settings and reads
 * both handles' status texts.
 */
#include "vek-plugs/sp/plugin/plg_spcpy.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "hux/MyProj/PrjHttpUtils/html_pages.h"
#include "vek-plugs/sp/ntripcaster/caster_node.h"
#include "vek-plugs/sp/ntripcaster/register.h"
#include "vek-plugs/sp/ntripcaster/tap_probe_testing.h"
#include "vek-plugs/sp/plugin/plugin_testing.h"
#include "vek-plugs/sp/tcpnode/tcpnode_testing.h"
#include "vekbase/core/vnet/vnet_testing.h"

namespace plugin {
namespace {

using sputils::testing::Newest;
using sputils::testing::TestNode;
using testing::Eventually;
using testing::Load;
using testing::Page;
using testing::StatusMember;

class PlgSPCpyTest : public testing::BridgeTest {};

TEST_F(PlgSPCpyTest, EveryChunkTheClientReadsReachesEveryServerConnection) {
  vnet::LoopListener source;
  auto [cpy, err] = Load<PlgSPCpy>(R"({"id":"cpy1","type":"plgs.spcpy","conf":{"subconf":{"conntype":"tcpclient","addr":")" +
                                   source.Addr() + R"("},"pubconf":"conntype=tcpserver&addr=127.0.0.1:0"}})");
  ASSERT_FALSE(err);
  ASSERT_TRUE(cpy);
  using tcpnode::testing::StatusField;
  ASSERT_TRUE(Eventually([&] { return !StatusField(StatusMember(*cpy, "pub"), "listen").empty(); }));
  const uint16_t port = tcpnode::testing::PortOf(StatusField(StatusMember(*cpy, "pub"), "listen"));
  tcpnode::testing::Client a(port), b(port);
  ASSERT_TRUE(Eventually([&] { return StatusField(StatusMember(*cpy, "pub"), "online") == "2"; }));
  int src = source.Accept();
  // A connection takes copies once its connected event is out, which can
  // come after "online" counts it: probes go until both have one.
  ASSERT_TRUE(Eventually([&] {
    ::send(src, ".", 1, MSG_NOSIGNAL);
    return a.Readable(10) && b.Readable(10);
  }));
  ::send(src, "abc", 3, MSG_NOSIGNAL);
  ::send(src, "def", 3, MSG_NOSIGNAL);
  auto afterProbes = [](tcpnode::testing::Client& c) {
    // Reads one byte at a time past the dots; the first other byte is kept and five more complete
    // the six sent. With two dots queued, the reads are dot, dot, a, then bcdef, giving abcdef.
    std::string got = c.Recv(1);
    while (got == ".") got = c.Recv(1);
    return got + c.Recv(5);
  };
  // Only the bytes: no connection event of the client is copied.
  EXPECT_EQ(afterProbes(a), "abcdef");
  EXPECT_EQ(afterProbes(b), "abcdef");
  EXPECT_EQ(StatusField(StatusMember(*cpy, "sub"), "addr"), source.Addr());
  ::close(src);
}

TEST_F(PlgSPCpyTest, CopiesGoOnThePublishersTopicElseOnTheOneTheyCameOnWrapped) {
  // With no topic of its own the publisher gets T and wraps it to a/T; with q/0 onRecvAdapter
  // passes an empty topic and the prefix goes before the publisher's own, giving a/q/0.
  const struct {
    const char* pubTopic;
    const char* sent;
  } rows[] = {{"", "a/T"}, {R"(,"topic":"q/0")", "a/q/0"}};
  int n = 0;
  for (const auto& row : rows) {
    SCOPED_TRACE(row.sent);
    const std::string id = "cpy2-" + std::to_string(n++);
    auto [cpy, err] = Load<PlgSPCpy>(R"({"id":")" + id + R"(","type":"plgs.spcpy","conf":{"subconf":"conntype=testnode&addr=)" +
                                     id + R"(-src&topic=T","pubconf":{"conntype":"testnode","addr":")" + id +
                                     R"(-dst","topicprefix":"a/")" + row.pubTopic + "}}}");
    ASSERT_FALSE(err);
    // ReloadConf binds the publisher after the subscriber, so the newest object is the
    // destination; the address check below confirms it.
    auto dst = Newest();
    auto src = Newest(id + "-src");
    ASSERT_EQ(dst->conf.StringByName("addr", ""), id + "-dst");
    src->hub.Pub("T", 0, corekit::MakeArgs(sputils::kMsgData, corekit::Bytes(std::string("b1")), std::string("s")));
    src->hub.Pub("T", 0, corekit::MakeArgs(sputils::kMsgValue, int64_t{7}, std::string("s")));
    src->hub.Pub("evt/notify", 0, corekit::MakeArgs(sputils::kMsgConnected, std::string("x"), std::string()));
    const auto sent = dst->Taken();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].topic, row.sent);
    ASSERT_EQ(sent[0].args.size(), 1u);
    EXPECT_EQ(std::any_cast<corekit::Bytes>(sent[0].args[0]).str(), "b1");
    EXPECT_EQ(sent[1].topic, row.sent);
    EXPECT_EQ(std::any_cast<int64_t>(sent[1].args.at(0)), 7);
    EXPECT_EQ(StatusMember(*cpy, "pub"), "node:" + id + "-dst");
    cpy->Close();
  }
}

// A caster source's blocks are copied on its I/O thread while the copies
// go to a caster's rovers (they are only queued), and on its lane while
// they go to a publisher that may block.
TEST_F(PlgSPCpyTest, CopiesLeaveTheSourcesIOThreadOnlyForAPublisherThatOnlyQueues) {
  ntripcaster::Register();
  // The configured address, port 0 included, identifies the node, so the plugin's caster handles
  // below join this one. The test's own reference keeps it up across the reloads and is given back
  // at the end.
  auto [ref, node] = ntripcaster::CasterNodeRef("127.0.0.1:0");
  ASSERT_FALSE(node->CheckStart());
  ASSERT_TRUE(Eventually([&] { return !node->ListenAddr().empty(); }));
  const uint16_t port = ntripcaster::testing::PortOf(node->ListenAddr());
  ntripcaster::testing::TapProbe probe(node, "S");
  const std::string load = R"({"id":"cpy4","type":"plgs.spcpy","conf":{"subconf":)"
                           R"("conntype=caster.ntripserver&connstr=127.0.0.1:0&mountpoint=S&auth=spw","pubconf":")";
  // The first settings come back in the third row to show that the choice of thread follows the
  // publisher in both directions.
  const struct {
    const char* pubconf;
    bool onIoThread;
  } rows[] = {
      {"conntype=caster.pub.ntripclient&connstr=127.0.0.1:0&mountpoint=R", true},
      {"conntype=testnode&addr=cpy4-dst", false},
      {"conntype=caster.pub.ntripclient&connstr=127.0.0.1:0&mountpoint=R", true},
  };
  std::shared_ptr<PlgSPCpy> cpy;
  for (const auto& row : rows) {
    SCOPED_TRACE(row.pubconf);
    corekit::Error err;
    // The id and subconf stay the same, so the reload changes just the publisher; the source
    // subscription stays bound and its OnlyQueues() question gets the new answer.
    std::tie(cpy, err) = Load<PlgSPCpy>(load + row.pubconf + "\"}}");
    ASSERT_FALSE(err);
    const int onIo = probe.BlocksOnIoThread(port, "spw", 5);
    // A negative count would otherwise satisfy the row that expects no blocks on the I/O thread.
    ASSERT_GE(onIo, 0);
    EXPECT_EQ(onIo > 0, row.onIoThread) << onIo;
  }
  cpy->Close();
  ref->ReleaseRef();
}

TEST_F(PlgSPCpyTest, BadConntypeIsRefusedAtLoadAndShownOnTheStatusPage) {
  auto [cpy, err] = Load<PlgSPCpy>(
      R"({"id":"cpy3","type":"plgs.spcpy","conf":{"subconf":"conntype=nosuch","pubconf":"conntype=testnode&addr=cpy-ok"}})");
  // The publisher is still bound, as ReloadConf reloads both handles before it returns the first
  // error.
  EXPECT_EQ(err.Error(), "subconf:[sp.nosuch]未注册创建方法");
  ASSERT_TRUE(cpy);
  EXPECT_TRUE(StatusMember(*cpy, "sub").starts_with("conntype=nosuch, step:[")) << StatusMember(*cpy, "sub");
  EXPECT_EQ(StatusMember(*cpy, "pub"), "node:cpy-ok");
  // Removing the settings unbinds without an error.
  EXPECT_FALSE(Load<PlgSPCpy>(R"({"id":"cpy3","type":"plgs.spcpy","conf":{"subconf":"conntype=nosuch"}})").second);
  // The subscriber's bad settings are still there but their text is unchanged, so that handle is
  // not bound again and the reload reports no error; the missing pubconf just releases the
  // publisher.
  EXPECT_TRUE(StatusMember(*cpy, "pub").ends_with("closePub->ReleaseRef:1")) << StatusMember(*cpy, "pub");
  EXPECT_EQ(std::any_cast<PrjHttpUtils::HtmlPage>(Page(*cpy, "")).html,
            "<div><a href=\"status?type=99\">status</a></div>"
            "<div><a href=\"status?type=98&n=100&searchval=\">msglist</a></div>"
            "<div><a href=\"status?type=97&lvl=\">msgshowlvl</a></div>");
}

}  // namespace
}  // namespace plugin
