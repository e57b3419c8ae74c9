// quorin with a plugin whose start waits on a peer that takes the
// connection and never answers (a black hole), between two plugins of no
// concern (the types whose start waits on a peer; the stream nodes, the
// databases and the account plugin dial in the background already): the later plugin loads, an edit of the list is applied, the
// change history shows the plugin starting, SIGTERM ends the process, and
// once the peer goes away the start's end reaches the pages.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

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

// An HTTP peer that holds every request until Answer, then answers each
// held and later one with the body.
class LatePeer {
 public:
  explicit LatePeer(std::string body) : body_(std::move(body)) {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    ::inet_pton(AF_INET, "127.0.0.1", &sa.sin_addr);
    socklen_t len = sizeof sa;
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&sa), len) == 0 && ::listen(fd_, 16) == 0 &&
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&sa), &len) == 0) {
      port_ = ntohs(sa.sin_port);
    }
    thread_ = std::thread([this] { run(); });
  }
  ~LatePeer() {
    stop_ = true;
    thread_.join();
    for (int c : held_) ::close(c);
    ::close(fd_);
  }
  std::string Addr() const { return "127.0.0.1:" + std::to_string(port_); }
  int Held() const { return heldCount_.load(); }
  void Answer() { answer_ = true; }

 private:
  void run() {
    while (!stop_) {
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, 20) == 1) {
        held_.push_back(::accept(fd_, nullptr, nullptr));
        heldCount_++;
      }
      if (!answer_) continue;
      const std::string reply = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nConnection: close\r\n"
                                "Content-Length: " + std::to_string(body_.size()) + "\r\n\r\n" + body_;
      for (int c : held_) {
        (void)!::send(c, reply.data(), reply.size(), MSG_NOSIGNAL);
        ::close(c);
      }
      held_.clear();
    }
  }

  const std::string body_;
  int fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false}, answer_{false};
  std::atomic<int> heldCount_{0};
  std::vector<int> held_;  // the thread's
  std::thread thread_;
};

struct RemovalRow {
  const char* name;
  bool bySysCmd;  // loaded and closed through "/sys/cmd"; else by the list, an edit of it and "/sys/reload"
};

class RemovedMakerTest : public StuckStartsTest {};

// A list maker whose URL answers only after the maker was removed: its late
// list loads nothing, and the maker does not come back.
TEST_F(RemovedMakerTest, ALateListOfARemovedMakerLoadsNothing) {
  for (const RemovalRow row : {RemovalRow{"list edit", false}, RemovalRow{"/sys/cmd", true}}) {
    SCOPED_TRACE(row.name);
    LatePeer peer(R"([{"id":"child7","type":"plg.hello","conf":{}}])");
    const std::string maker = R"({"id":"p","type":"utils.plug.maker.mix","conf":{"url":"http://)" + peer.Addr() +
                              R"(/list","load-delay-secs":0,"reload-interval-secs":0}})";
    writeList("[" + kHello + (row.bySysCmd ? "" : "," + maker) + "]");
    start();
    if (row.bySysCmd) httpDo(port, "POST", "/sys/cmd", maker);
    ASSERT_TRUE(eventually([&] { return peer.Held() >= 1; })) << output();
    ASSERT_TRUE(eventually([&] { return history().find("[p]插件启动中") != std::string::npos; })) << history();
    if (row.bySysCmd) {
      EXPECT_EQ(httpDo(port, "POST", "/sys/cmd", R"({"id":"p","type":"NONE"})").status, 200);
    } else {
      writeList("[" + kHello + "]");
      EXPECT_EQ(httpDo(port, "POST", "/sys/reload").status, 200);
    }
    // The close waits behind the start: once it is asked for, let the peer answer.
    ASSERT_TRUE(eventually([&] {
      return httpDo(port, "GET", "/plug/changed?json=1&searchval=p").body.find("[p]插件关闭中") != std::string::npos;
    })) << history();
    peer.Answer();
    EXPECT_TRUE(eventually([&] {
      return output().find("[p]插件已移除, 它启动中的加载不再生效:child7") != std::string::npos;
    })) << output();
    EXPECT_TRUE(eventually([&] { return httpDo(port, "GET", "/plug/p/status").status == 404; }))
        << httpDo(port, "GET", "/plug/p/status").body;
    EXPECT_FALSE(loaded("child7")) << output();
    EXPECT_EQ(signalAndAwait(SIGTERM), 0) << output();
  }
}

INSTANTIATE_TEST_SUITE_P(Types, StuckStartsTest, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<Row>& info) { return std::string(info.param.name); });

}  // namespace
