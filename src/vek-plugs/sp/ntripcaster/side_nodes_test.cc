/*
 * Drives the caster-side rover and source nodes end to end: tests make a node through the factory,
 * next to a caster node on a port of its own, and play rovers and stations with Peer. Side builds
 * and tears down that pair, HubLog turns hub messages into lines of text, and TapProbe tells on
 * which thread blocks arrive. Notices and closes come from other threads, so checks of them wait
 * with Eventually or HubLog::Has. Side's destructor waits for the sessions and the caster node to
 * go, which keeps one test's connections out of the next.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "corekit/factory/factory.h"
#include "hux/goutils/utils/logger_default.h"
#include "vek-plugs/sp/ntripcaster/caster_testing.h"
#include "vek-plugs/sp/ntripcaster/pub_client_node.h"
#include "vek-plugs/sp/ntripcaster/register.h"
#include "vek-plugs/sp/ntripcaster/server_node.h"
#include "vek-plugs/sp/ntripcaster/tap_probe_testing.h"

namespace ntripcaster {
namespace {

using namespace testing;  // the package's test helpers

// "topic|arg|arg..." for every message of a node's hub.
class HubLog {
 public:
  // Subscribes to each topic under the id "log". The callbacks capture this, so the object must
  // stay where it is until the destructor has unsubscribed them.
  HubLog(sputils::Subscribe& hub, std::vector<std::string> topics) : hub(hub), topics(std::move(topics)) {
    // The parameter of the same name has been moved from, so the loop has to read the member.
    for (const auto& t : this->topics) {
      hub.Sub("log", t, [this](const std::string&, const std::string& topic, const corekit::Args& args) {
        std::string line = topic;
        for (const auto& a : args) {
          const auto* b = std::any_cast<corekit::Bytes>(&a);
          // Buffers are written as raw bytes and other values through FormatValue: (2, "MP", "x")
          // on "evt/notify" becomes "evt/notify|2|MP|x".
          line += "|" + (b ? b->str() : corekit::FormatValue(a));
        }
        std::lock_guard lock(mu);
        lines.push_back(line);
        return true;
      });
    }
  }
  // Unsubscribes while lines and mu still exist. The hub is held by reference, so a HubLog must be
  // declared after the Side whose node owns it.
  ~HubLog() {
    for (const auto& t : topics) hub.Unsub("log", t);
  }
  // Whether line comes (waits for it).
  bool Has(const std::string& line) {
    return Eventually([&] { return Seen(line); });
  }
  // Whether line came already.
  bool Seen(const std::string& line) {
    // Taken for one look only, so that the callback can add lines between the polls of Has.
    std::lock_guard lock(mu);
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  }
  // The payloads published on "DATA", joined in the order they came, without topic, code and mount
  // point.
  std::string Data() {
    std::lock_guard lock(mu);
    std::string out;
    for (const auto& l : lines) {
      // The prefix is 7 characters long and the mount point follows the last '|', so a payload may
      // contain '|' itself: "DATA|0|a|b|MP" has its last '|' at 10 and gives the 3 characters
      // "a|b".
      if (l.starts_with("DATA|0|")) out += l.substr(7, l.rfind('|') - 7);
    }
    return out;
  }

 private:
  sputils::Subscribe& hub;
  const std::vector<std::string> topics;
  std::mutex mu;
  std::vector<std::string> lines;  // guarded by mu
};

// A caster-side node made through the factory, on a caster node of its own
// free port (held by the test, so the port is known).
template <class Node>
struct Side {
  Side(const std::string& type, const std::string& settings) {
    Register();
    // Port 0 lets the system pick a free port, so the real one is known only after the listener is
    // bound.
    std::tie(casterRef, caster) = CasterNodeRef("127.0.0.1:0");
    EXPECT_FALSE(caster->CheckStart());
    EXPECT_TRUE(Eventually([&] { return !caster->ListenAddr().empty(); }));
    port = PortOf(caster->ListenAddr());
    corekit::StrMap conf;
    // The same connstr as the caster node above, which is how the node under test comes to join
    // that one and its peers can be reached on port.
    conf.URLFormDecode("connstr=127.0.0.1:0&" + settings);
    auto [obj, err] = factory::CreateInstance(type, {conf});
    EXPECT_FALSE(err);
    ref = std::dynamic_pointer_cast<corekit::ObjectInnerRef>(std::any_cast<corekit::ObjectPtr>(obj));
    node = std::dynamic_pointer_cast<Node>(std::any_cast<corekit::ObjectPtr>(ref->GetObject()));
  }
  ~Side() {
    // Null when the test has released the node itself.
    if (ref) ref->ReleaseRef();
    casterRef->ReleaseRef();
    EXPECT_TRUE(Eventually([&] { return SessionsAlive() == 0; }));
    // Nodes close on threads of their own: the next test's caster node
    // must be a new one, not this one on its way out.
    node.reset();
    // The one owner left is the member caster; node had to be reset first, as it may own the
    // caster node too.
    EXPECT_TRUE(Eventually([&] { return caster.use_count() == 1; }));
  }
  // One reference each, given back in the destructor. A test that releases ref early must also
  // reset it, or it would be released twice.
  corekit::ObjectInnerRefPtr casterRef, ref;
  NtripCasterNodePtr caster;
  // Keeps the node object, and with it the hub a HubLog refers to, alive after ref is released.
  std::shared_ptr<Node> node;
  uint16_t port = 0;
};

using PubSide = Side<CasterPubNtripClientNode>;
using SrcSide = Side<CasterNtripServerNode>;

TEST(CasterPubNtripClientNodeTest, RoversOfTheMountPointGetWhatIsPublished) {
  PubSide s("sp.caster.pub.ntripclient", "mountpoint=MP");
  HubLog log(s.node->Hub(), {sputils::kTopicNotify, sputils::kTopicNotifyExt});
  ASSERT_FALSE(s.node->CheckStart());
  Peer a(s.port), b(s.port);
  for (Peer* p : {&a, &b}) {
    ASSERT_TRUE(p->Send(RoverHead("MP", "")));  // no credentials needed
    // The reply is exactly 14 bytes: 10 of text and two line ends.
    ASSERT_EQ(p->Recv(14), "ICY 200 OK\r\n\r\n");
  }
  ASSERT_TRUE(log.Has("evt/notify|2|MP|user="));
  // Both rovers must be counted before the Pub calls below, which expect to reach 2. Without
  // "maxonline" the limit shows as -1.
  ASSERT_TRUE(Eventually([&] { return s.node->GetStatus({}).find(",online:2/-1,") != std::string::npos; }));
  EXPECT_EQ(s.node->Pub("t", 0, corekit::MakeArgs(corekit::Bytes(std::string("frame")))), 2);
  EXPECT_EQ(s.node->Pub("t", 0, corekit::MakeArgs(std::string("text"))), 2);
  // An integer is neither a buffer nor text: Pub answers -1 instead of a count of rovers.
  EXPECT_EQ(s.node->Pub("t", 0, corekit::MakeArgs(int64_t{5})), -1);
  // The 5 bytes of "frame" and the 4 of "text", in the order they were published.
  EXPECT_EQ(a.Recv(9), "frametext");
  EXPECT_EQ(b.Recv(9), "frametext");
  EXPECT_TRUE(log.Has("evt/notifyext|9|5|frame|t"));
  Peer other(s.port);
  ASSERT_TRUE(other.Send(RoverHead("OTHER")));
  EXPECT_EQ(other.RecvAll(), "HTTP/1.0 401 Unauthorized\r\n\r\n");
  a.Close();
  EXPECT_TRUE(log.Has("evt/notify|3|MP|user=&reason=PeerClosed"));
  // Closing the node disconnects the rovers it accepted.
  s.ref->ReleaseRef();
  s.ref.reset();
  // Nothing after the 9 bytes read above, so the refused integer was not sent either, and the
  // connection has ended.
  EXPECT_EQ(b.RecvAll(), "");
}

// The password and the limit are both checked at login and refused with the same reply.
TEST(CasterPubNtripClientNodeTest, AuthAndOnlineLimit) {
  PubSide s("sp.caster.pub.ntripclient", "mountpoint=MP&auth=u:p&maxonline=2");
  ASSERT_FALSE(s.node->CheckStart());
  Peer wrong(s.port);
  ASSERT_TRUE(wrong.Send(RoverHead("MP", "dTp4")));  // u:x
  EXPECT_EQ(wrong.RecvAll(), "HTTP/1.0 401 Unauthorized\r\n\r\n");
  Peer a(s.port), b(s.port);
  for (Peer* p : {&a, &b}) {
    ASSERT_TRUE(p->Send(RoverHead("MP")));  // u:p
    ASSERT_EQ(p->Recv(14), "ICY 200 OK\r\n\r\n");
  }
  // Waits until both places are taken; a third rover that came sooner might still find one free.
  ASSERT_TRUE(Eventually([&] { return s.node->GetStatus({}).find(",online:2/2,") != std::string::npos; }));
  Peer third(s.port);
  ASSERT_TRUE(third.Send(RoverHead("MP")));
  EXPECT_EQ(third.RecvAll(), "HTTP/1.0 401 Unauthorized\r\n\r\n");
  // The status never shows the password.
  EXPECT_TRUE(s.node->GetStatus({}).starts_with("connstr=127.0.0.1:0&maxonline=2&mountpoint=MP,online:2/2,addr:"))
      << s.node->GetStatus({});
}

// A wrong password and a mount point nobody serves get the same reply, so
// that a rover cannot probe for mount points; the log tells them apart.
TEST(CasterPubNtripClientNodeTest, AMountPointNobodyServesIsRefusedLikeAWrongPasswordButLoggedAsSuch) {
  PubSide s("sp.caster.pub.ntripclient", "mountpoint=MP&auth=u:p");
  ASSERT_FALSE(s.node->CheckStart());
  // The logger is process wide, so the capturing one is swapped in for the logins and the default
  // one put back at the end.
  auto logger = std::make_shared<CaptureLogger>();
  utils::SetLogger(logger);
  const struct {
    std::string head;
    std::string mp;
    std::string reason;
  } rows[] = {
      {RoverHead("MP", "dTp4"), "mp:MP,", "reason:HTTP/1.0 401 Unauthorized"},  // u:x
      {RoverHead("OTHER"), "mp:OTHER,", "reason:HTTP/1.0 401 Unauthorized (no such mount point)"},
  };
  for (const auto& row : rows) {
    Peer p(s.port);
    ASSERT_TRUE(p.Send(row.head));
    EXPECT_EQ(p.RecvAll(), "HTTP/1.0 401 Unauthorized\r\n\r\n");
  }
  // A pass of its own after the logins: a peer may have its reply before the log line is written,
  // so each line is waited for.
  for (const auto& row : rows) {
    EXPECT_TRUE(Eventually([&] {
      const std::vector<std::string> lines = logger->Lines();
      return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) {
        // The end of the line must match, since the first row's reason is a prefix of the
        // second's. A plain search would accept "(no such mount point)" for a wrong password too.
        return l.find("rover refused") != std::string::npos && l.find(row.mp) != std::string::npos &&
               l.ends_with(row.reason);
      });
    })) << row.reason << "\n" << ::testing::PrintToString(logger->Lines());
  }
  utils::SetLogger(std::make_shared<utils::DefaultLogger>());
}

// A mount point is listed for a user who could log in to it, unless "mpflag=0" takes it out of the
// table for everyone.
TEST(CasterPubNtripClientNodeTest, SourceTableLines) {
  struct Row {
    const char* name;
    std::string settings, userpass;
    bool listed;
  };
  const Row rows[] = {
      {"anybody", "mountpoint=MP", "", true},
      {"the configured user", "mountpoint=MP&auth=u:p", "dTpw", true},
      {"another user", "mountpoint=MP&auth=u:p", "eDpw", false},
      {"not listed", "mountpoint=MP&mpflag=0", "", false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    // A new pair for each row. The destructor of the last one has waited for its caster node to
    // go, so no earlier settings answer this request.
    PubSide s("sp.caster.pub.ntripclient", r.settings);
    ASSERT_FALSE(s.node->CheckStart());
    Peer p(s.port);
    ASSERT_TRUE(p.Send("GET / HTTP/1.0\r\nAuthorization: Basic " + r.userpass + "\r\n\r\n"));
    const std::string table = p.RecvAll();
    // The text searched for runs on into ENDSOURCETABLE, so the entry must be complete and the
    // last of the table. Found or not is compared with listed, which lets one check serve both
    // kinds of row.
    EXPECT_EQ(table.find("STR;MP;MP;UNKOWN;UNKOWN;0;UNKOWN;misc;CHN;0;0;0;1;;none;B;N;0;;;\r\nENDSOURCETABLE") !=
                  std::string::npos,
              r.listed)
        << table;
  }
}

// Asked twice because a failed start must not count as a start: the second call has to report the
// error again. The node has joined no caster node by then, hence "CASTER NULL" in its status.
TEST(CasterPubNtripClientNodeTest, WithoutMountPointTheStartFailsEveryTime) {
  PubSide s("sp.caster.pub.ntripclient", "auth=u:p");
  EXPECT_EQ(s.node->CheckStart().Error(), "未指定挂载点");
  EXPECT_EQ(s.node->CheckStart().Error(), "未指定挂载点");
  EXPECT_EQ(s.node->GetStatus({}), "connstr=127.0.0.1:0, CASTER NULL");
}

TEST(CasterNtripServerNodeTest, AcceptedSourcesArePublishedOnData) {
  SrcSide s("sp.caster.ntripserver", "mountpoint=MP&auth=spw");
  HubLog log(s.node->Hub(), {sputils::kTopicNotify, sputils::kTopicData});
  ASSERT_FALSE(s.node->CheckStart());
  Peer wrong(s.port);
  ASSERT_TRUE(wrong.Send(SourceHead("nope", "MP")));
  EXPECT_EQ(wrong.RecvAll(), "ERROR - Bad Password\r\n");
  wrong.Close();  // or the refusal lingers for the peer's close
  // The notice carries the error text alone, not the password that was offered.
  EXPECT_TRUE(log.Has("evt/notify|4|认证失败"));
  Peer src(s.port);
  ASSERT_TRUE(src.Send(SourceHead("spw", "MP")));
  ASSERT_EQ(src.Recv(14), "ICY 200 OK\r\n\r\n");
  EXPECT_TRUE(log.Has("evt/notify|2|MP|" + SourceHead("spw", "MP")));
  // A second station, right password and all, is refused and never seen.
  Peer second(s.port);
  // Bytes sent along with the head, before any reply. The comparison of log.Data() with frames
  // below would show them if they were published.
  ASSERT_TRUE(second.Send(SourceHead("spw", "MP") + "second's bytes"));
  EXPECT_EQ(second.RecvAll(), "ERROR - Mount Point Taken\r\n");
  second.Close();
  const std::string frames = testing::StationCapture().substr(0, 5000);
  // substr gives less without complaint when the capture is shorter, so the length is checked
  // before the data is used.
  ASSERT_EQ(frames.size(), 5000u);
  ASSERT_TRUE(src.Send(frames));
  // Compares the joined payloads, as the 5000 bytes may arrive in blocks of any size.
  ASSERT_TRUE(Eventually([&] { return log.Data() == frames; }));
  EXPECT_TRUE(s.node->GetStatus({}).starts_with("attr:connstr=127.0.0.1:0&mountpoint=MP,addr:")) << s.node->GetStatus({});
  src.Close();
  EXPECT_TRUE(log.Has("evt/notify|3|MP|PeerClosed"));
  // A session ends after its close is told: with none left, every end
  // that will be told has been.
  ASSERT_TRUE(Eventually([] { return SessionsAlive() == 0; }));
  // The two refused stations must not be reported as sources that ended; the notice with code 3
  // belongs to accepted ones.
  EXPECT_FALSE(log.Seen("evt/notify|3|MP|AuthError"));
}

// A source's blocks reach "DATA" on its I/O thread only while every
// subscriber there says it only queues; otherwise they, and those of
// every other tap of the mount point, wait for the lane.
TEST(CasterNtripServerNodeTest, DataIsPublishedOnTheIOThreadOnlyWhileEverySubscriberOnlyQueues) {
  SrcSide s("sp.caster.ntripserver", "mountpoint=MP&auth=spw");
  ASSERT_FALSE(s.node->CheckStart());
  // The probe has a tap of its own on the mount point, so it sees which thread the node's tap
  // imposes on the others.
  TapProbe probe(s.caster, "MP");
  std::mutex mu;
  std::string data;  // guarded by mu
  subpub::SubCallback record = [&](const std::string&, const std::string&, const corekit::Args& a) {
    std::lock_guard lock(mu);
    // A "DATA" message is (0, bytes, mount), so the block is at index 1.
    data += std::any_cast<corekit::Bytes>(a.at(1)).str();
    return true;
  };
  bool publisherQueues = true;  // only changed between sources
  // The flag is captured by reference and asked again later, so a row can change the answer of a
  // subscriber already in place without subscribing it anew.
  auto queuing = [&] { return subpub::QueuingCallback{record, [&] { return publisherQueues; }}; };
  // The rows build on one another and must run in this order: the third and fourth change the
  // answer of the subscriber "q" added by the second, and the last removes the "plain" one added
  // by the fifth.
  struct Row {
    const char* name;
    std::function<void()> change;
    bool onIoThread;
    const char* data;  // what the subscribers got, together
  } rows[] = {
      {"nobody", [] {}, true, ""},
      {"a subscriber that only queues", [&] { s.node->Sub("q", sputils::kTopicData, queuing()); }, true, "1,2,3,4,5,"},
      {"its publisher may block", [&] { publisherQueues = false; }, false, "1,2,3,4,5,"},
      {"its publisher queues again", [&] { publisherQueues = true; }, true, "1,2,3,4,5,"},
      {"and a plain subscriber", [&] { s.node->Sub("plain", sputils::kTopicData, record); }, false,
       "1,1,2,2,3,3,4,4,5,5,"},
      {"the plain one gone", [&] { s.node->Unsub("plain", sputils::kTopicData); }, true, "1,2,3,4,5,"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    row.change();
    {
      // Drops what the previous row's source left, so that data holds this row's five blocks only.
      std::lock_guard lock(mu);
      data.clear();
    }
    const int onIo = probe.BlocksOnIoThread(s.port, "spw", 5);
    // Must come before the next check: -1, for a refused source or lost blocks, is not above 0 and
    // would pass in the rows that expect the lane.
    ASSERT_GE(onIo, 0);
    // One block on the I/O thread is enough for true, while false needs all five to have come on
    // the lane.
    EXPECT_EQ(onIo > 0, row.onIoThread) << onIo;
    std::lock_guard lock(mu);
    // With two subscribers each block appears twice in a row, "1,1,2,2,", because the probe sends
    // the next one only after the node has handed on the last.
    EXPECT_EQ(data, row.data);
  }
  // The callback refers to locals that are destroyed before s, which was declared first, so it has
  // to be removed here.
  s.node->Unsub("q", sputils::kTopicData);
}

TEST(CasterNtripServerNodeTest, ASourceSilentForTheNodesReadTimeoutIsCut) {
  SrcSide s("sp.caster.ntripserver", "mountpoint=MP&auth=spw&recvtimeout=1&keepalive=0");
  HubLog log(s.node->Hub(), {sputils::kTopicNotify});
  ASSERT_FALSE(s.node->CheckStart());
  Peer src(s.port);
  ASSERT_TRUE(src.Send(SourceHead("spw", "MP")));
  ASSERT_EQ(src.Recv(14), "ICY 200 OK\r\n\r\n");
  // The station sends nothing after its login, so this read returns once the caster cuts the
  // connection, about a second later.
  EXPECT_EQ(src.RecvAll(), "");
  // The reason tells a cut by the caster from a close by the peer, which would read PeerClosed.
  EXPECT_TRUE(log.Has("evt/notify|3|MP|ReadTimeout"));
}

TEST(CasterNtripServerNodeTest, WithoutPasswordEverySourceIsAdmittedAndTheLoadWarns) {
  auto logger = std::make_shared<CaptureLogger>();
  // Set before the node is made, since the warning comes from its constructor, and put back right
  // after, so that only lines of the load are captured.
  utils::SetLogger(logger);
  SrcSide s("sp.caster.ntripsvr", "mountpoint=MP");
  utils::SetLogger(std::make_shared<utils::DefaultLogger>());
  // The whole list is compared: a second matching line would fail the test as well as none.
  EXPECT_EQ(logger->Lines("5 "),
            std::vector<std::string>{"5 ntripcaster 挂载点[MP]未设置数据源密码(auth), 任何数据源都能接入"});
  ASSERT_FALSE(s.node->CheckStart());
  Peer src(s.port);
  ASSERT_TRUE(src.Send(SourceHead("", "MP")));
  ASSERT_EQ(src.Recv(14), "ICY 200 OK\r\n\r\n");
  s.ref->ReleaseRef();
  s.ref.reset();
  // Releasing the node disconnects the source it accepted, with no bytes after the login reply.
  EXPECT_EQ(src.RecvAll(), "");
}

}  // namespace
}  // namespace ntripcaster
