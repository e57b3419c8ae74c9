#include "platform/httpserver/server.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>

#include "platform/httpserver/heap_trim.h"
#include "platform/httpserver/http_testing.h"

namespace httpserver {
namespace {

using testing::RawConn;
using testing::Reply;
using testing::RoundTrip;
using testing::TestServer;

constexpr corekit::Duration kMs = 1000 * 1000;

// Answers by path: /json, /html (markup, no type), /page (markup typed as
// a page), /text, /pieces (markup in two writes),
// /empty, /big (1 MiB, no length), /sized (1 MiB with a length), /short
// (declares more than it writes), /fail and /failbig (throw, the second
// with a 1 MiB text), /echo (the body), /late (a field set after
// WriteHeader, the body a field read back after it),
// /inject (a header value with CR LF), /slow ("slow" after 400 ms).
class ServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto h = HandlerOf([this](ResponseWriter& w, Request& r) { serve(w, r); });
    srv_ = std::make_unique<TestServer>(on_io_thread_ ? NonBlocking(h) : h, opts_);
    ASSERT_FALSE(srv_->listen_err) << srv_->listen_err.Error();
  }

  void serve(ResponseWriter& w, Request& r) {
    calls_++;
    const std::string& p = r.URL.Path;
    if (p == "/json") {
      w.Header().Set("Content-Type", "application/json");
      w.Write(R"({"code":0})");
    } else if (p == "/html") {
      w.Write("<div>x</div>");
    } else if (p == "/page") {
      w.Header().Set("Content-Type", "text/html; charset=utf-8");
      w.Write("<div>x</div>");
    } else if (p == "/pieces") {
      w.Write("<");
      w.Write("div>x</div>");
    } else if (p == "/text") {
      w.Write("line one\n");
    } else if (p == "/big" || p == "/sized") {
      if (p == "/sized") w.Header().Set("Content-Length", std::to_string(1 << 20));
      std::string piece(1024, 'a');
      for (int i = 0; i < 1024; i++) w.Write(piece);
    } else if (p == "/short") {
      w.Header().Set("Content-Length", "10");
      w.Write("abc");
    } else if (p == "/fail") {
      w.Write("partial");
      throw std::runtime_error("handler failure on purpose");
    } else if (p == "/failbig") {
      throw std::runtime_error(std::string(1 << 20, 'f'));
    } else if (p == "/echo") {
      auto [body, err] = r.ReadBody();
      w.Write(body);
    } else if (p == "/late") {
      w.Header().Set("X-Early", "1");
      w.WriteHeader(201);
      w.Header().Set("X-Late", "1");
      w.Write(w.Header().Get("X-Early"));
    } else if (p == "/slow") {
      std::this_thread::sleep_for(std::chrono::milliseconds(400));
      w.Write("slow");
    } else if (p == "/inject") {
      w.Header().Set("X-Value", "a\r\nSet-Cookie: evil=1");
      w.WriteHeader(204);
    }
  }

  std::string get(std::string_view path, std::string_view extra = "") {
    return "GET " + std::string(path) + " HTTP/1.1\r\nHost: t\r\n" + std::string(extra) + "\r\n";
  }

  ServerOptions opts_;
  bool on_io_thread_ = false;  // the handler declared as never blocking
  std::unique_ptr<TestServer> srv_;
  std::atomic<int> calls_{0};
};

// Markup a handler writes without naming a type is text: only a page's own
// code makes a page. Every reply says so to the browser and refuses frames.
TEST_F(ServerTest, KeepAliveRepliesCarryLengthTheirTypeAndNoSniffing) {
  RawConn c(srv_->Addr());
  struct Row {
    const char* path;
    const char* type;
    const char* body;
  } rows[] = {
      {"/json", "application/json", R"({"code":0})"},
      {"/html", "text/plain; charset=utf-8", "<div>x</div>"},
      {"/page", "text/html; charset=utf-8", "<div>x</div>"},
      {"/text", "text/plain; charset=utf-8", "line one\n"},
      {"/pieces", "text/plain; charset=utf-8", "<div>x</div>"},
      {"/empty", "", ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.path);
    ASSERT_TRUE(c.Send(get(row.path)));
    Reply r = c.Read();
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.header.Get("Content-Type"), row.type);
    EXPECT_EQ(r.header.Get("Content-Length"), std::to_string(std::string_view(row.body).size()));
    EXPECT_EQ(r.body, row.body);
    EXPECT_FALSE(r.header.Get("Date").empty());
    EXPECT_EQ(r.header.Get("X-Content-Type-Options"), "nosniff");
    EXPECT_EQ(r.header.Get("X-Frame-Options"), "DENY");
    EXPECT_EQ(r.header.Get("Content-Security-Policy"), "frame-ancestors 'none'");
  }
  EXPECT_EQ(calls_.load(), 6);
}

// The connection reads on while a handler answers: what arrives meanwhile
// waits for the reply before it.
TEST_F(ServerTest, RequestsSentBeforeTheReplyAreAnsweredInOrder) {
  RawConn c(srv_->Addr());
  ASSERT_TRUE(c.Send(get("/slow")));
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  ASSERT_TRUE(c.Send(get("/json") + get("/text")));
  for (const char* body : {"slow", R"({"code":0})", "line one\n"}) EXPECT_EQ(c.Read().body, body);
}

// A peer that ends its input after the request still gets the reply, and
// then the end of the connection.
TEST_F(ServerTest, APeerThatEndsItsInputGetsTheReplyAndTheEnd) {
  for (const char* path : {"/json", "/slow"}) {
    SCOPED_TRACE(path);
    RawConn c(srv_->Addr());
    ASSERT_TRUE(c.Send(get(path)));
    c.CloseWrite();
    EXPECT_TRUE(c.Read().ok);
    EXPECT_TRUE(c.PeerClosed());
  }
}

TEST_F(ServerTest, LargeRepliesStreamChunkedOrWithTheirOwnLength) {
  RawConn c(srv_->Addr());
  ASSERT_TRUE(c.Send(get("/big")));
  Reply big = c.Read();
  ASSERT_TRUE(big.ok);
  EXPECT_EQ(big.header.Get("Transfer-Encoding"), "chunked");
  EXPECT_EQ(big.body.size(), 1u << 20);
  ASSERT_TRUE(c.Send(get("/sized")));
  Reply sized = c.Read();
  ASSERT_TRUE(sized.ok);
  EXPECT_FALSE(sized.header.Has("Transfer-Encoding"));
  EXPECT_EQ(sized.body.size(), 1u << 20);
}

TEST_F(ServerTest, HeadAndHttp10GetNoBodyOrAClosedConnection) {
  Reply head = RoundTrip(srv_->Addr(), "HEAD /text HTTP/1.1\r\nHost: t\r\n\r\n", true);
  ASSERT_TRUE(head.ok);
  EXPECT_EQ(head.header.Get("Content-Length"), "9");
  EXPECT_EQ(head.header.Get("Content-Type"), "text/plain; charset=utf-8");

  RawConn c(srv_->Addr());
  ASSERT_TRUE(c.Send("GET /big HTTP/1.0\r\n\r\n"));
  Reply r = c.Read();
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.header.Get("Connection"), "close");
  EXPECT_EQ(r.body.size(), 1u << 20);
  EXPECT_TRUE(c.PeerClosed());
}

TEST_F(ServerTest, ShortBodiesFailedHandlersAndBadHeadsCloseTheConnection) {
  {
    RawConn c(srv_->Addr());
    ASSERT_TRUE(c.Send(get("/short")));
    Reply r = c.Read();
    EXPECT_EQ(r.status, 200);
    EXPECT_FALSE(r.ok);  // only 3 of 10 bytes came before the close
    EXPECT_TRUE(c.PeerClosed());
  }
  {
    RawConn c(srv_->Addr());
    ASSERT_TRUE(c.Send(get("/fail")));
    EXPECT_FALSE(c.Read().ok);
    EXPECT_TRUE(c.PeerClosed());
  }
  {
    // The failure's text on standard error is clipped, its length kept.
    ::testing::internal::CaptureStderr();
    RawConn c(srv_->Addr());
    ASSERT_TRUE(c.Send(get("/failbig")));
    EXPECT_TRUE(c.PeerClosed());
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find(std::string(4096, 'f') + "...(共1048576字节)\n"), std::string::npos);
    EXPECT_LT(said.size(), 4200u);
  }
  Reply bad = RoundTrip(srv_->Addr(), "GET /%zz HTTP/1.1\r\nHost: t\r\n\r\n");
  EXPECT_EQ(bad.status, 400);
  Reply garbage = RoundTrip(srv_->Addr(), "NOT A REQUEST\r\n\r\n");
  EXPECT_EQ(garbage.status, 400);
  // The server goes on serving.
  EXPECT_EQ(RoundTrip(srv_->Addr(), get("/json")).status, 200);
}

// Inside the default head limit, a name or value too long for the parser's
// fields is refused like an oversized head; a broken chunked body is
// answered too, not just dropped. None reaches the handler.
TEST_F(ServerTest, OutsizedFieldsAndBrokenChunksAreAnsweredWithoutReachingTheHandler) {
  const std::string chunked = "POST /echo HTTP/1.1\r\nHost: t\r\nTransfer-Encoding: chunked\r\n\r\n";
  struct Row {
    const char* name;
    std::string request;
    int status;
  } rows[] = {
      {"value of 65534 bytes", get("/json", "X-Big: " + std::string(65534, 'v') + "\r\n"), 431},
      {"value of 900 KiB", get("/json", "X-Big: " + std::string(900 << 10, 'v') + "\r\n"), 431},
      {"name over 64 KiB", get("/json", std::string(70000, 'N') + ": v\r\n"), 431},
      {"chunk size not hex", chunked + "zz\r\nabc\r\n0\r\n\r\n", 400},
      {"chunk longer than its size", chunked + "3\r\nabcdef\r\n0\r\n\r\n", 400},
      {"chunk size past 64 bits", chunked + "fffffffffffffffff\r\nabc\r\n0\r\n\r\n", 400},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    RawConn c(srv_->Addr());
    ASSERT_TRUE(c.Send(row.request));
    Reply r = c.Read();
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.status, row.status);
    EXPECT_EQ(r.header.Get("Connection"), "close");
    EXPECT_TRUE(c.PeerClosed());
  }
  EXPECT_EQ(calls_.load(), 0);
  Reply longest = RoundTrip(srv_->Addr(), get("/json", "X-Big: " + std::string(65533, 'v') + "\r\n"));
  EXPECT_EQ(longest.status, 200) << "the longest value the parser holds is served";
}

// Large request and reply buffers, read whole or refused, are handed back
// to the system once let go; later ones lead to another trim.
TEST_F(ServerTest, LargeBodiesLeadToAHeapTrim) {
  auto trims = std::make_shared<std::atomic<int>>(0);
  auto previous = SetHeapTrimmer([trims] { trims->fetch_add(1); });
  const std::string body(kLargeBufferBytes, 'b');
  Reply echoed = RoundTrip(srv_->Addr(), "POST /echo HTTP/1.1\r\nHost: t\r\nContent-Length: " +
                                              std::to_string(body.size()) + "\r\n\r\n" + body);
  EXPECT_EQ(echoed.body.size(), body.size());
  EXPECT_TRUE(tasks::Eventually([&] { return trims->load() >= 1; }));

  const int before = trims->load();
  RawConn refused(srv_->Addr());
  ASSERT_TRUE(refused.Send("POST /echo HTTP/1.1\r\nHost: t\r\nTransfer-Encoding: chunked\r\n\r\n"));
  const std::string chunk = "100000\r\n" + std::string(1 << 20, 'x') + "\r\n";
  for (int i = 0; i < 9 && refused.Send(chunk); i++) {
  }
  EXPECT_EQ(refused.Read().status, 413);
  EXPECT_TRUE(tasks::Eventually([&] { return trims->load() > before; }));
  SetHeapTrimmer(previous);
}

TEST_F(ServerTest, HeaderValuesCannotAddHeaders) {
  Reply r = RoundTrip(srv_->Addr(), get("/inject"));
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.status, 204);
  EXPECT_EQ(r.header.Get("X-Value"), "a  Set-Cookie: evil=1");
  EXPECT_FALSE(r.header.Has("Set-Cookie"));
}

// The head is frozen by WriteHeader; the handler still reads what it set.
TEST_F(ServerTest, FieldsSetAfterWriteHeaderAreNotSent) {
  Reply r = RoundTrip(srv_->Addr(), get("/late"));
  EXPECT_TRUE(r.ok && r.status == 201) << r.status;
  // Sent, not sent, read back.
  EXPECT_EQ(r.header.Get("X-Early") + "|" + r.header.Get("X-Late") + "|" + r.body, "1||1");
}

TEST_F(ServerTest, BodiesAreReadWholeAndExpectContinueIsAnswered) {
  std::string body(100000, 'b');
  Reply r = RoundTrip(srv_->Addr(), "POST /echo HTTP/1.1\r\nHost: t\r\nContent-Length: 100000\r\n\r\n" + body);
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.body, body);

  RawConn c(srv_->Addr());
  ASSERT_TRUE(c.Send("POST /echo HTTP/1.1\r\nHost: t\r\nContent-Length: 5\r\nExpect: 100-continue\r\n\r\n"));
  ASSERT_TRUE(c.Send("hello"));
  Reply cont = c.Read();  // the 100 is skipped by the reader
  EXPECT_EQ(cont.body, "hello");

  Reply chunked = RoundTrip(srv_->Addr(),
                            "POST /echo HTTP/1.1\r\nHost: t\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n0\r\n\r\n");
  EXPECT_EQ(chunked.body, "abc");
}

// The same handler on the I/O thread of its connection.
class IoThreadTest : public ServerTest {
 protected:
  void SetUp() override {
    on_io_thread_ = true;
    ServerTest::SetUp();
  }
};

// The reply of a handler on the I/O thread is held whole, so a large one
// goes out with its length; a failed or short one ends the connection.
TEST_F(IoThreadTest, RepliesAreWholeAndFailuresCloseTheConnection) {
  const std::string body(100000, 'b');
  struct Row {
    const char* name;
    std::string request;
    bool ok;
    size_t length;  // of the body
    bool closes;
  } rows[] = {
      {"small", get("/json"), true, 10, false},
      {"1 MiB in small writes", get("/big"), true, 1 << 20, false},
      {"body echoed", "POST /echo HTTP/1.1\r\nHost: t\r\nContent-Length: 100000\r\n\r\n" + body, true, body.size(),
       false},
      {"head", "HEAD /json HTTP/1.1\r\nHost: t\r\n\r\n", true, 0, false},
      {"HTTP/1.0", "GET /big HTTP/1.0\r\n\r\n", true, 1 << 20, true},
      {"shorter than declared", get("/short"), false, 0, true},
      {"failed", get("/fail"), false, 0, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    RawConn c(srv_->Addr());
    ASSERT_TRUE(c.Send(row.request));
    Reply r = c.Read(row.request.rfind("HEAD", 0) == 0);
    EXPECT_EQ(r.ok, row.ok);
    EXPECT_EQ(r.body.size(), row.length);
    if (!row.ok) {
      EXPECT_TRUE(c.PeerClosed());
      continue;
    }
    EXPECT_EQ(r.status, 200);
    EXPECT_FALSE(r.header.Has("Transfer-Encoding"));
    if (row.closes) {
      EXPECT_TRUE(c.PeerClosed());
      continue;
    }
    // The connection goes on with the next request.
    ASSERT_TRUE(c.Send(get("/json")));
    EXPECT_EQ(c.Read().body, R"({"code":0})");
  }
}

class LimitTest : public ServerTest {
 protected:
  void SetUp() override {
    opts_.MaxBodyBytes = 1000;
    opts_.MaxHeaderBytes = 4096;
    opts_.ReadTimeout = 300 * kMs;
    ServerTest::SetUp();
  }
};

TEST_F(LimitTest, HugeHeadsAndBodiesAreRefusedWithoutReachingTheHandler) {
  Reply head = RoundTrip(srv_->Addr(), get("/json", "X-Big: " + std::string(8000, 'h') + "\r\n"));
  EXPECT_EQ(head.status, 431);

  Reply declared = RoundTrip(srv_->Addr(), "POST /echo HTTP/1.1\r\nHost: t\r\nContent-Length: 5000000\r\n\r\n");
  EXPECT_EQ(declared.status, 413);
  EXPECT_EQ(declared.body, "http: request body too large\n");
  EXPECT_EQ(declared.header.Get("Connection"), "close");

  RawConn c(srv_->Addr());
  ASSERT_TRUE(c.Send("POST /echo HTTP/1.1\r\nHost: t\r\nTransfer-Encoding: chunked\r\n\r\n"));
  std::string chunk = "200\r\n" + std::string(512, 'x') + "\r\n";
  for (int i = 0; i < 4 && c.Send(chunk); i++) {
  }
  EXPECT_EQ(c.Read().status, 413);
  EXPECT_EQ(calls_.load(), 0);
}

TEST_F(LimitTest, ASlowBodyIsCutOffByTheReadTimeout) {
  RawConn c(srv_->Addr());
  ASSERT_TRUE(c.Send("POST /echo HTTP/1.1\r\nHost: t\r\nContent-Length: 10\r\n\r\nabc"));
  EXPECT_TRUE(c.PeerClosed());  // within the 300 ms limit plus the reader's wait
  EXPECT_EQ(calls_.load(), 0);
}

TEST_F(LimitTest, AnIdleConnectionIsClosed) {
  RawConn c(srv_->Addr());
  ASSERT_TRUE(c.Send(get("/json")));
  EXPECT_TRUE(c.Read().ok);
  EXPECT_TRUE(c.PeerClosed());
}

// The wait for the next request starts with the reply, however long the
// handler took: past the first deadline, after it.
TEST_F(LimitTest, AConnectionIdleAfterASlowReplyIsClosed) {
  RawConn c(srv_->Addr());
  ASSERT_TRUE(c.Send(get("/slow")));
  EXPECT_EQ(c.Read().body, "slow");
  EXPECT_TRUE(c.PeerClosed());
}

// Every request moves the read deadline on, and the connection's one timer
// looks again when it wakes: a connection in use outlives the first
// deadline it was given.
TEST_F(LimitTest, AConnectionInUseOutlivesItsFirstDeadline) {
  RawConn c(srv_->Addr());
  const auto start = std::chrono::steady_clock::now();
  int answered = 0;
  while (std::chrono::steady_clock::now() - start < std::chrono::seconds(1)) {
    ASSERT_TRUE(c.Send(get("/json")));
    ASSERT_TRUE(c.Read().ok) << "after " << answered << " replies";
    answered++;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));  // well within the 300 ms
  }
  EXPECT_TRUE(c.PeerClosed());
}

TEST(Server, ListenErrorsAndClose) {
  TestServer a(HandlerOf([](ResponseWriter&, Request&) {}));
  ASSERT_FALSE(a.listen_err);
  Server b(nullptr, {});
  corekit::Error err = b.Listen("tcp4", a.Addr());
  ASSERT_TRUE(err);
  EXPECT_EQ(err.Error(), "listen tcp4 " + a.Addr() + ": bind: Address already in use");
  EXPECT_TRUE(b.Listen("udp", ":0"));

  Server c(nullptr, {});
  ASSERT_FALSE(c.Listen("tcp4", "127.0.0.1:0"));
  corekit::Error served;
  {
    tasks::BlockingCall serve([&] { served = c.Serve(); });
    EXPECT_TRUE(serve.Blocked());
    c.Close();
  }
  EXPECT_EQ(served, ErrServerClosed());
}

TEST(Server, AFullHandlerPoolAnswers503) {
  HandlerPool pool(1, 0, std::chrono::seconds(1));
  std::atomic<bool> entered{false};
  tasks::Gate release;
  ServerOptions o;
  o.Pool = &pool;
  TestServer srv(HandlerOf([&](ResponseWriter& w, Request&) {
                   entered = true;
                   release.Pass();
                   w.Write("done");
                 }),
                 o);
  RawConn busy(srv.Addr());
  ASSERT_TRUE(busy.Send("GET / HTTP/1.1\r\nHost: t\r\n\r\n"));
  ASSERT_TRUE(tasks::Eventually([&] { return entered.load(); }));
  EXPECT_EQ(RoundTrip(srv.Addr(), "GET / HTTP/1.1\r\nHost: t\r\n\r\n").status, 503);
  release.Open();
  EXPECT_EQ(busy.Read().body, "done");
}

}  // namespace
}  // namespace httpserver
