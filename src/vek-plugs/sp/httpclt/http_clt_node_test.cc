#include "vek-plugs/sp/httpclt/http_clt_node.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "corekit/clock.h"
#include "corekit/url_form.h"
#include "hux/goutils/utils/logger_testing.h"
#include "vek-plugs/sp/httpclt/register.h"
#include "vek-plugs/sp/sputils/sp_object.h"
#include "vek-plugs/sp/tcpnode/tcpnode_testing.h"

namespace httpclt {
namespace {

using sputils::kTopicData;
using sputils::kTopicNotify;
using tasks::Eventually;
using tcpnode::testing::Recorder;

// A loopback HTTP server that answers every request with one canned
// reply, or, given none, holds the connection unanswered until it ends.
class TestServer {
 public:
  explicit TestServer(std::string reply) : fd(::socket(AF_INET, SOCK_STREAM, 0)), reply(std::move(reply)) {
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
    ::listen(fd, 16);
    socklen_t len = sizeof sa;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len);
    port = ntohs(sa.sin_port);
    loop = std::thread([this] { serve(); });
  }
  ~TestServer() {
    ::shutdown(fd, SHUT_RDWR);  // ends the accept
    loop.join();
    ::close(fd);
    for (int c : conns) ::close(c);
  }
  std::string URL(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port) + path; }
  std::vector<std::string> Requests() {
    std::lock_guard lock(mu);
    return requests;
  }

 private:
  void serve() {
    for (;;) {
      int c = ::accept(fd, nullptr, nullptr);
      if (c < 0) return;
      conns.push_back(c);
      std::string head;
      char ch;
      while (head.find("\r\n\r\n") == std::string::npos && ::recv(c, &ch, 1, 0) == 1) head += ch;
      {
        std::lock_guard lock(mu);
        requests.push_back(head);
      }
      if (!reply.empty()) ::send(c, reply.data(), reply.size(), MSG_NOSIGNAL);
    }
  }

  const int fd;
  int port = 0;
  const std::string reply;
  std::vector<int> conns;  // the serving thread's, then the destructor's
  std::mutex mu;
  std::vector<std::string> requests;  // guarded by mu
  std::thread loop;
};

std::string reply(const std::string& status, const std::string& body) {
  return "HTTP/1.1 " + status + "\r\nContent-Length: " + std::to_string(body.size()) +
         "\r\nConnection: close\r\n\r\n" + body;
}

std::shared_ptr<HttpCltNode> nodeOf(const std::string& key) { return std::make_shared<HttpCltNode>(key); }

std::string key(const std::string& url, const std::string& more = "") {
  corekit::StrMap m;
  m["url"] = url;
  return m.URLFormEncode() + more;
}

TEST(HttpCltNodeTest, OneRunPublishesItsBodyAndEventsInOrder) {
  TestServer server(reply("200 OK", "hello"));
  // "$yyyy$" takes the UTC year with "utcflag" 1.
  auto node = nodeOf(key(server.URL("/y/$yyyy$"), "&utcflag=1"));
  Recorder rec(node->Hub(), {kTopicNotify, kTopicData});
  EXPECT_EQ(node->GetStatus({}), "服务已经关闭");
  ASSERT_FALSE(node->CheckStart());
  EXPECT_EQ(node->GetStatus({}), "");
  ASSERT_TRUE(Eventually([&] { return rec.NotifyCodes().size() == 3; }));
  const std::string url = server.URL("/y/" + std::to_string(corekit::Now().UTC().Year()));
  corekit::StrMap info;
  info["status"] = "200 200 OK";
  info["url"] = url;
  EXPECT_EQ(rec.Lines(), (std::vector<std::string>{
                             "evt/notify|2|" + url + "|",
                             "DATA|0|hello|" + info.URLFormEncode(),
                             "evt/notify|3|" + url + "|EOF",
                             "evt/notify|13|" + server.URL("/y/$yyyy$") + "|",
                         }));
  ASSERT_EQ(server.Requests().size(), 1u);
  const auto request = server.Requests()[0];
  EXPECT_EQ(request.rfind("GET /y/", 0), 0u) << request;
  EXPECT_EQ(request.find("Content-Type"), std::string::npos) << request;
  EXPECT_FALSE(node->Close());
  EXPECT_EQ(node->GetStatus({}), "服务已经关闭");
}

TEST(HttpCltNodeTest, ErrorStatusIsDataAndFailuresAreEvents) {
  TestServer server(reply("500 Internal Server Error", "boom"));
  struct Row {
    std::string key;
    std::vector<std::string> lines;  // "@" stands for the URL
  } rows[] = {
      {key(server.URL("/a")), {"evt/notify|2|@|", "DATA|0|boom|status=500+500+Internal+Server+Error&url=@",
                               "evt/notify|3|@|EOF", "evt/notify|13|@|"}},
      {key(server.URL("/a"), "&method=BAD+METHOD&runtimes=0"),
       {"evt/notify|4|net/http: invalid method \"BAD METHOD\"", "evt/notify|3|@|EOF"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.key);
    auto node = nodeOf(row.key);
    Recorder rec(node->Hub(), {kTopicNotify, kTopicData});
    ASSERT_FALSE(node->CheckStart());
    ASSERT_TRUE(Eventually([&] { return rec.Lines().size() == row.lines.size(); }));
    EXPECT_FALSE(node->Close());
    std::vector<std::string> want;
    for (std::string l : row.lines) {
      for (size_t at; (at = l.find('@')) != std::string::npos;) {
        l.replace(at, 1, l.rfind("DATA", 0) == 0 ? corekit::QueryEscape(server.URL("/a")) : server.URL("/a"));
      }
      want.push_back(l);
    }
    EXPECT_EQ(rec.Lines(), want);
  }
  // Nobody listens on port 1: no reply, no data.
  auto node = nodeOf(key("http://127.0.0.1:1/"));
  Recorder rec(node->Hub(), {kTopicNotify, kTopicData});
  ASSERT_FALSE(node->CheckStart());
  ASSERT_TRUE(Eventually([&] { return rec.NotifyCodes().size() == 3; }));
  EXPECT_EQ(rec.NotifyCodes(), (std::vector<int64_t>{4, 3, 13}));
  EXPECT_TRUE(rec.HasPrefix("evt/notify|4|Get \"http://127.0.0.1:1/\": ")) << ::testing::PrintToString(rec.Lines());
  EXPECT_TRUE(rec.Of(kTopicData).empty());
  node->Close();
}

TEST(HttpCltNodeTest, IntervalRepeatsRunsPastRuntimes) {
  TestServer server(reply("200 OK", "x"));
  auto node = nodeOf(key(server.URL("/"), "&interval=200ms&runtimes=3"));
  Recorder rec(node->Hub(), {kTopicNotify});
  ASSERT_FALSE(node->CheckStart());
  ASSERT_TRUE(Eventually([&] { return server.Requests().size() >= 5; }));
  EXPECT_FALSE(node->Close());
  // 13 once, after the third run's end.
  auto codes = rec.NotifyCodes();
  EXPECT_EQ(std::count(codes.begin(), codes.end(), 13), 1);
  auto at13 = std::find(codes.begin(), codes.end(), 13);
  EXPECT_GE(std::count(codes.begin(), at13, 3), 3);
  // Every request reached the local server but one the close may have cut
  // in flight (a loaded machine makes that likely).
  for (const std::string& line : rec.Of(kTopicNotify)) {
    if (line.rfind("evt/notify|4|", 0) == 0) {
      EXPECT_NE(line.find("\": context canceled"), std::string::npos) << line;
    }
  }
}

TEST(HttpCltNodeTest, CloseCutsAHungRequest) {
  TestServer server("");
  auto node = nodeOf(key(server.URL("/hang")));
  Recorder rec(node->Hub(), {kTopicNotify, kTopicData});
  ASSERT_FALSE(node->CheckStart());
  ASSERT_TRUE(Eventually([&] { return server.Requests().size() == 1; }));
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(node->Close());
  const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
  std::fprintf(stderr, "Close of a hung request took %lld ms\n", static_cast<long long>(took.count()));
  EXPECT_EQ(rec.Lines(), (std::vector<std::string>{
                             "evt/notify|4|Get \"" + server.URL("/hang") + "\": context canceled",
                             "evt/notify|3|" + server.URL("/hang") + "|EOF",
                             "evt/notify|13|" + server.URL("/hang") + "|",
                         }));
}

// The count after "<name>:" in a status text; 0 without it.
int64_t countIn(const std::string& status, const std::string& name) {
  const size_t at = status.find(name + ":");
  return at == std::string::npos ? 0 : std::atoll(status.c_str() + at + name.size() + 1);
}

// A run that outlasts the interval, its server silent or its body slow,
// is the node's only fetch: the intervals meanwhile send nothing and are
// counted as skipped.
TEST(HttpCltNodeTest, IntervalsDuringARunAreSkippedNotSent) {
  struct Row {
    const char* name;
    std::string reply;
  } rows[] = {
      {"silent", ""},
      {"slow body", "HTTP/1.1 200 OK\r\nContent-Length: 1000000\r\n\r\npart"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    TestServer server(row.reply);
    auto node = nodeOf(key(server.URL("/"), "&interval=100ms&runtimes=0"));
    ASSERT_FALSE(node->CheckStart());
    std::string st;
    ASSERT_TRUE(Eventually([&] {
      st = node->GetStatus({});
      return countIn(st, "skipped") >= 3 || server.Requests().size() > 1;
    })) << st;
    EXPECT_EQ(server.Requests().size(), 1u);
    EXPECT_TRUE(st.starts_with("skipped:")) << st;
    EXPECT_FALSE(node->Close());
    // The run cut by Close is no failure.
    EXPECT_EQ(node->GetStatus({}), "服务已经关闭");
    ASSERT_FALSE(node->CheckStart());
    EXPECT_EQ(countIn(node->GetStatus({}), "fail"), 0) << node->GetStatus({});
    EXPECT_FALSE(node->Close());
  }
}

// Failed runs show on the status with the latest failure; each kind of
// failure is logged once a minute, not once a run.
TEST(HttpCltNodeTest, FailedRunsAreShownAndLoggedOnceAMinute) {
  utils::testing::ScopedCaptureLogger log;
  const std::string url = "http://127.0.0.1:1/";
  auto node = nodeOf(key(url, "&interval=100ms&runtimes=0"));
  ASSERT_FALSE(node->CheckStart());
  std::string st;
  ASSERT_TRUE(Eventually([&] {
    st = node->GetStatus({});
    return countIn(st, "fail") >= 3;
  })) << st;
  EXPECT_FALSE(node->Close());
  EXPECT_TRUE(st.starts_with("fail:")) << st;
  EXPECT_NE(st.find("]Get \"" + url + "\": "), std::string::npos) << st;
  int logged = 0;
  for (const std::string& l : log.logger->Lines()) logged += l.find("[httpclt " + url + "]") != std::string::npos;
  EXPECT_EQ(logged, 1) << ::testing::PrintToString(log.logger->Lines());
}

TEST(HttpCltNodeTest, EveryKeyMakesItsOwnNode) {
  Register();
  auto refOf = [](const std::string& text) {
    corekit::StrMap m;
    m.URLFormDecode(text);
    auto [ref, err] = sputils::CheckCreateSPObjRef(m);
    EXPECT_FALSE(err);
    return ref;
  };
  auto a = refOf("conntype=httpclt&url=http%3A%2F%2F127.0.0.1%3A1%2F&topic=a");
  auto b = refOf("conntype=httpclt&url=http%3A%2F%2F127.0.0.1%3A1%2F&topic=b");
  auto c = refOf("topic=a&url=http%3A%2F%2F127.0.0.1%3A1%2F&conntype=httpclt");
  EXPECT_NE(a, b);
  EXPECT_EQ(a, c);
  for (auto& r : {a, b, c}) r->ReleaseRef();
}

}  // namespace
}  // namespace httpclt
