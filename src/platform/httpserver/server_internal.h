// Inside the server: one connection (Conn, a coroutine on the one thread
// of its connection context) and one exchange (Exchange, the reply writer a handler writes through from
// its pool thread). Only the server's own .cc files include this header:
// it pulls in Asio and Beast.
#pragma once

#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/string_body.hpp>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/httpserver/hijack.h"
#include "platform/httpserver/server.h"
#include "platform/netio/io_pool.h"

namespace httpserver::internal {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;

// What every connection of one server shares; fixed once serving starts.
struct ConnConfig {
  std::shared_ptr<Handler> handler;
  ServerOptions opts;
  HandlerPool* pool = nullptr;
};

// Refuses a field name or value too long for Beast's 16-bit field lengths
// (it would throw) as a head too large.
class RequestParser : public http::request_parser<http::string_body> {
 private:
  void on_field_impl(http::field name, beast::string_view text, beast::string_view value,
                     boost::system::error_code& ec) override;
};

// The body of a streamed request between the connection (producer, on
// its thread) and the handler (consumer, on its pool thread). It holds a
// few chunks at most, so a fast peer waits for a slow handler; buffers go
// round between the two instead of being freed.
class BodyPipe : public BodySource {
 public:
  static constexpr size_t kChunkBytes = 64 << 10;
  static constexpr size_t kMaxChunks = 8;

  // wake: called from the consumer's thread when room appears or the
  // consumer gives up; it must only post to the connection's thread.
  explicit BodyPipe(std::function<void()> wake) : wake_(std::move(wake)) {}

  // Producer side.
  bool Full() const;
  bool Abandoned() const;
  // A buffer to read into, kChunkBytes long.
  std::string TakeBuffer();
  // Bytes read; an empty chunk is only given back.
  void Push(std::string chunk);
  // The end of the body: complete (no error) or broken off.
  void Finish(corekit::Error err);

  // Consumer side.
  corekit::Error Next(std::string* chunk) override;
  // The handler is done: a producer stops reading.
  void Abandon();
  // Whether the whole body has been read.
  bool Complete() const;

 private:
  mutable std::mutex mu_;
  std::condition_variable cv_;
  std::deque<std::string> chunks_;   // guarded by mu_
  std::vector<std::string> spare_;   // guarded by mu_
  bool ended_ = false;               // guarded by mu_
  corekit::Error err_;               // guarded by mu_
  bool abandoned_ = false;           // guarded by mu_
  const std::function<void()> wake_;
};

class Conn : public std::enable_shared_from_this<Conn> {
 public:
  // socket: on lease's context.
  Conn(tcp::socket socket, netio::ConnectionLease lease, std::shared_ptr<const ConnConfig> cfg);

  // The connection's life: requests read, handed to the pool, replies
  // awaited, until the peer leaves, a limit is hit or Abort.
  asio::awaitable<void> Run();
  // Any thread: closes the socket and ends Run.
  void Abort();

  // Any thread: writes bytes with the deadline and calls done(ok) on the
  // connection's thread.
  void PostWrite(std::shared_ptr<std::string> data, Clock::time_point deadline,
                 std::function<void(bool ok)> done);
  // Any thread: the last bytes of the current reply; the connection goes
  // on reading when keepAlive holds and the write succeeded. onIoThread:
  // called on the connection's thread, where a reply already sent is done
  // at once.
  void FinishReply(std::string data, Clock::time_point deadline, bool keepAlive, bool onIoThread);
  // Any thread, while no write of the reply is under way and nothing
  // reads the request's body: as many bytes of data as the socket takes
  // at once, without a hand-over to the I/O thread.
  size_t WriteNow(std::string_view data);
  // Any thread: the handler has taken the connection over; Run hands the
  // socket to fn and ends without closing it.
  void HandOver(HijackFunc fn);

  const std::string& RemoteAddr() const { return remote_; }
  // The connection's context, run by one thread.
  asio::any_io_executor executor() { return socket_.get_executor(); }

 private:
  enum class ReadResult { kRequest, kEnd, kRejected };
  // The next request into *req with the size of the body read; *streamed:
  // its route takes the body as it arrives, which streamBody then reads
  // through parser.
  asio::awaitable<ReadResult> readRequest(beast::flat_buffer& buf, RequestParser& parser, Request* req,
                                          size_t* bodyBytes, bool* streamed);
  // The body into pipe until it ends, breaks off or the handler gives up;
  // true when it was read whole.
  asio::awaitable<bool> streamBody(beast::flat_buffer& buf, RequestParser& parser, BodyPipe& pipe);
  // From any thread: the producer of a streamed body looks at its pipe
  // again; a pending read ends when the handler gave up.
  void wakeBody();
  // After a read error: the refusal it deserves, if any, is written.
  asio::awaitable<ReadResult> failedRead(boost::system::error_code ec);
  asio::awaitable<void> writeRaw(std::string data);
  // An error reply with "Connection: close", then linger.
  asio::awaitable<void> reject(int code, std::string_view text);
  // The rest of the input drained for a moment before the close, so the
  // peer can read the reply.
  asio::awaitable<void> linger();
  // While a pool thread answers: until the next request's first bytes
  // arrive, so that the end of a kept-alive reply needs no wake-up of this
  // thread. Ends early when the reply ends the connection or hands it over.
  asio::awaitable<void> awaitInput();
  // Until the current reply is done or the connection aborted.
  asio::awaitable<void> awaitReply();
  void replyDone(bool keepAlive);  // on the connection's thread
  // From the pool thread, the reply written whole and the connection kept:
  // only a connection thread that already waits for it is woken.
  void replyDoneFromPool();
  // When the next request's head must have arrived, from now; max: never.
  // first: the connection's first head, which has no idle wait before it.
  Clock::time_point headDeadline(bool first = false) const;
  // When a body begun at start must have arrived, received bytes in;
  // max: never.
  Clock::time_point bodyDeadline(Clock::time_point start, uint64_t received) const;
  // The deadline of what is read and written from now on, d from now (0:
  // none); out of time, the connection closes (while reading a body, the
  // read fails instead and timed_out_ is set).
  void setReadDeadline(corekit::Duration d);
  void setDeadline(Clock::time_point d);
  // The watchdog wakes at `at` and closes the connection if deadline_ has
  // passed, else waits for it.
  void watchUntil(Clock::time_point at);
  // On the connection's thread: no WriteNow uses the socket once this
  // returns.
  void endWritesNow();

  netio::ConnectionLease lease_;
  tcp::socket socket_;
  // One timer for every deadline of the connection: a deadline per read
  // re-armed a timer (a system call) for every request.
  asio::steady_timer watchdog_;
  asio::steady_timer wake_;  // cancelled when the reply is done or on Abort
  asio::steady_timer body_wake_;  // cancelled when a streamed body's pipe has room
  std::shared_ptr<const ConnConfig> cfg_;
  std::string remote_;
  // Set on the connection's thread, and by replyDoneFromPool.
  std::atomic<Clock::time_point> deadline_{Clock::time_point::max()};
  // The current reply: being made, made, or made while the connection's
  // thread waits for it (which replyDoneFromPool then wakes).
  enum ReplyState : int { kReplying, kReplied, kAwaited };
  std::atomic<int> reply_{kReplied};
  bool keep_alive_ = false;  // written before reply_ turns kReplied
  // The fields below are used on the connection's thread only.
  Clock::time_point watched_ = Clock::time_point::max();  // the watchdog's wake-up; max: none
  bool awaiting_input_ = false;
  bool aborted_ = false;
  bool reading_body_ = false;  // out of time, the read is cancelled, not the connection
  bool timed_out_ = false;     // a body's read was cancelled at its deadline
  HijackFunc handover_;
  std::shared_ptr<BodyPipe> body_pipe_;  // the streamed body being read
  std::mutex sock_mu_;                    // held by WriteNow while it writes
  bool sock_open_ = true;                 // guarded by sock_mu_
};

// The reply writer of one request. Handler calls come from one pool
// thread, or from the connection's thread for a handler that never
// blocks; the bytes go out through the connection's thread. Small replies
// leave in one write when the handler returns; larger ones from the pool
// stream, with a Content-Length when the handler set one, else chunked.
// On the connection's thread the reply is held whole: waiting there for a write would
// wait for the thread itself.
class Exchange : public ResponseWriter, public Hijacker, public std::enable_shared_from_this<Exchange> {
 public:
  // bodyBytes: the size of the request's body, let go with the exchange;
  // pipe: a streamed body's, given up when the handler returns;
  // onIoThread: Run is called on the connection's thread.
  Exchange(std::shared_ptr<Conn> conn, std::shared_ptr<const ConnConfig> cfg, Request req, size_t bodyBytes,
           std::shared_ptr<BodyPipe> pipe, bool keepAlive, bool onIoThread);
  ~Exchange() override;

  // On the pool or the connection's thread: the handler, then the end of
  // the reply.
  void Run();

  HeaderMap& Header() override;
  void WriteHeader(int statusCode) override;
  std::pair<int64_t, corekit::Error> Write(std::string_view data) override;
  bool Hijack(HijackFunc fn) override;

 private:
  // The status line and head; done: the handler has returned, so a body
  // length is known.
  std::string head(bool done);
  std::string frame(std::string_view data) const;
  corekit::Error flush();
  corekit::Error sendAndWait(std::string bytes);
  void finish(bool failed);
  // Once: the deadline of the reply's writes, from now.
  void startDeadline();

  std::shared_ptr<Conn> conn_;
  std::shared_ptr<const ConnConfig> cfg_;
  Request req_;
  size_t body_bytes_;
  std::shared_ptr<BodyPipe> pipe_;
  bool keep_alive_;
  const bool on_io_thread_;
  bool is_head_;
  Clock::time_point deadline_;
  bool deadline_set_ = false;

  HeaderMap header_;  // what the handler sees
  HeaderMap sent_;    // the header frozen by WriteHeader, moved from header_
  bool header_moved_ = false;  // header_ is empty until the handler asks again
  int status_ = 0;
  bool head_sent_ = false;
  bool chunked_ = false;
  int64_t declared_ = -1;  // Content-Length set by the handler
  int64_t written_ = 0;
  std::string pending_;
  corekit::Error write_err_;
  HijackFunc hijack_;  // set: the connection leaves the server when the handler returns

  std::mutex mu_;
  std::condition_variable cv_;
  bool writing_ = false;  // guarded by mu_
  bool write_ok_ = true;  // guarded by mu_
};

}  // namespace httpserver::internal
