// One connection: the read loop on the I/O threads and the hand-over of
// each request to the handler pool.
#include <sys/socket.h>

#include <boost/asio/post.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/http/buffer_body.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/core/string.hpp>

#include "corekit/format.h"
#include "platform/httpserver/heap_trim.h"
#include "platform/httpserver/server_internal.h"
#include "platform/httpserver/status_text.h"

namespace httpserver::internal {
namespace {

constexpr auto kLingerTime = std::chrono::milliseconds(500);
constexpr size_t kLingerBytes = 256 << 10;

std::string EndpointText(const tcp::endpoint& ep) {
  std::string host = ep.address().to_string();
  if (ep.address().is_v6()) host = "[" + host + "]";
  return host + ":" + std::to_string(ep.port());
}

std::string RemoteOf(const tcp::socket& s) {
  boost::system::error_code ec;
  tcp::endpoint ep = s.remote_endpoint(ec);
  return ec ? std::string() : EndpointText(ep);
}

// Beast's parser throws for a field name or value longer than this (its
// fields keep 16-bit lengths).
constexpr size_t kMaxFieldBytes = 65533;

// The answer to a request that could not be read, or none (code 0) for a
// peer that left, went quiet or sent only part of a message.
std::pair<int, std::string_view> RefusalOf(const boost::system::error_code& ec) {
  if (ec == http::error::body_limit) return {413, "http: request body too large"};
  if (ec == http::error::header_limit) return {431, "431 Request Header Fields Too Large"};
  if (ec.category() != http::make_error_code(http::error::bad_target).category()) return {0, {}};
  if (ec == http::error::end_of_stream || ec == http::error::partial_message || ec == http::error::need_more ||
      ec == http::error::short_read) {
    return {0, {}};
  }
  return {400, "400 Bad Request"};
}

// The parsed head as the handler's request, without body; false for a
// target whose path escapes are malformed and for repeated Host fields
// (which one a check reads would be a guess). An absolute-form target
// names the host itself.
bool ToRequest(const http::request<http::string_body>& msg, const std::string& remote, Request* r) {
  r->Method = std::string(msg.method_string());
  r->RequestURI = std::string(msg.target());
  if (!ParseRequestTarget(r->RequestURI, &r->URL, &r->Host)) return false;
  r->ProtoMajor = msg.version() / 10;
  r->ProtoMinor = msg.version() % 10;
  r->Proto = "HTTP/" + std::to_string(r->ProtoMajor) + "." + std::to_string(r->ProtoMinor);
  bool hostSeen = false;
  for (const auto& f : msg) {
    if (beast::iequals(f.name_string(), "host")) {
      if (hostSeen) return false;
      hostSeen = true;
      if (r->Host.empty()) r->Host = std::string(f.value());
      continue;
    }
    r->Header.Add(f.name_string(), f.value());
  }
  r->RemoteAddr = remote;
  return true;
}

}  // namespace

void RequestParser::on_field_impl(http::field name, beast::string_view text, beast::string_view value,
                                  boost::system::error_code& ec) {
  if (text.size() > kMaxFieldBytes || value.size() > kMaxFieldBytes) {
    ec = http::error::header_limit;
    return;
  }
  get().insert(name, text, value);
}

Conn::Conn(tcp::socket socket, netio::ConnectionLease lease, std::shared_ptr<const ConnConfig> cfg)
    : lease_(std::move(lease)),
      socket_(std::move(socket)),
      watchdog_(socket_.get_executor()),
      wake_(socket_.get_executor()),
      body_wake_(socket_.get_executor()),
      cfg_(std::move(cfg)) {
  remote_ = RemoteOf(socket_);
}

void Conn::setReadDeadline(corekit::Duration d) {
  setDeadline(d > 0 ? Clock::now() + std::chrono::nanoseconds(d) : Clock::time_point::max());
}

void Conn::setDeadline(Clock::time_point d) {
  deadline_ = d;
  // A later deadline waits for the pending wake-up, which looks again:
  // moving a deadline on costs no timer change.
  if (d < watched_) watchUntil(d);
}

void Conn::watchUntil(Clock::time_point at) {
  watched_ = at;
  watchdog_.expires_at(at);
  watchdog_.async_wait([weak = weak_from_this()](boost::system::error_code ec) {
    auto self = weak.lock();
    if (ec || !self) return;  // moved to an earlier time, or gone
    self->watched_ = Clock::time_point::max();
    const Clock::time_point deadline = self->deadline_.load();
    if (deadline == Clock::time_point::max()) {
      // A pool thread may set the next head's deadline without a timer of
      // its own: keep one pending while it answers.
      if (const auto at = self->headDeadline(); self->awaiting_input_ && at != Clock::time_point::max()) {
        self->watchUntil(at);
      }
      return;
    }
    if (Clock::now() < deadline) return self->watchUntil(deadline);
    if (self->reading_body_) {
      // The reader answers for itself.
      self->timed_out_ = true;
      self->socket_.cancel(ec);
      return;
    }
    // Out of time: what waits on the socket fails, and the connection ends.
    self->endWritesNow();
    self->socket_.close(ec);
  });
}

asio::awaitable<void> Conn::writeRaw(std::string data) {
  boost::system::error_code ec;
  setDeadline(Clock::now() + std::chrono::seconds(5));
  co_await asio::async_write(socket_, asio::buffer(data), asio::redirect_error(asio::use_awaitable, ec));
}

asio::awaitable<void> Conn::reject(int code, std::string_view text) {
  std::string body = std::string(text) + "\n";
  co_await writeRaw("HTTP/1.1 " + std::to_string(code) + " " + StatusText(code) +
                    "\r\nContent-Type: text/plain; charset=utf-8\r\nX-Content-Type-Options: nosniff\r\n"
                    "Connection: close\r\nContent-Length: " +
                    std::to_string(body.size()) + "\r\n\r\n" + body);
  co_await linger();
}

asio::awaitable<void> Conn::linger() {
  boost::system::error_code ec;
  socket_.shutdown(tcp::socket::shutdown_send, ec);
  // Closing with unread input would reset the connection and lose the
  // reply on its way; read and drop a little first.
  setDeadline(Clock::now() + kLingerTime);
  char scratch[16 << 10];
  for (size_t drained = 0; drained < kLingerBytes && !ec;) {
    drained += co_await socket_.async_read_some(asio::buffer(scratch), asio::redirect_error(asio::use_awaitable, ec));
  }
}

asio::awaitable<Conn::ReadResult> Conn::readRequest(beast::flat_buffer& buf, RequestParser& parser, Request* req,
                                                   size_t* bodyBytes, bool* streamed) {
  const ServerOptions& o = cfg_->opts;
  parser.header_limit(static_cast<uint32_t>(o.MaxHeaderBytes));
  // The body limit depends on the route, known once the head is read.
  parser.body_limit(boost::none);
  boost::system::error_code ec;
  co_await http::async_read_header(socket_, buf, parser, asio::redirect_error(asio::use_awaitable, ec));
  if (ec) co_return co_await failedRead(ec);
  if (!ToRequest(parser.get(), remote_, req)) {
    co_await reject(400, "400 Bad Request");
    co_return ReadResult::kRejected;
  }
  *streamed = cfg_->handler->StreamsBody(*req);
  if (!*streamed) {
    parser.body_limit(static_cast<uint64_t>(o.MaxBodyBytes));
    if (auto len = parser.content_length(); len && *len > static_cast<uint64_t>(o.MaxBodyBytes)) {
      co_return co_await failedRead(http::error::body_limit);
    }
  }
  setReadDeadline(o.ReadTimeout);
  auto expect = parser.get()[http::field::expect];
  if (beast::iequals(expect, "100-continue")) {
    co_await writeRaw("HTTP/1.1 100 Continue\r\n\r\n");
    setReadDeadline(o.ReadTimeout);
  }
  if (*streamed) {
    req->ContentLength = parser.chunked() ? -1 : static_cast<int64_t>(parser.content_length().value_or(0));
    co_return ReadResult::kRequest;
  }
  // Without a body the head was the whole request.
  if (!parser.is_done()) {
    const Clock::time_point readBy = deadline_.load(), start = Clock::now();
    reading_body_ = true;
    while (!parser.is_done() && !ec) {
      setDeadline(std::min(readBy, bodyDeadline(start, parser.get().body().size())));
      timed_out_ = false;
      co_await http::async_read_some(socket_, buf, parser, asio::redirect_error(asio::use_awaitable, ec));
    }
    reading_body_ = false;
  }
  if (ec) {
    NoteFreed(parser.get().body().size());
    if (std::exchange(timed_out_, false)) {
      co_await reject(408, "408 Request Timeout");
      co_return ReadResult::kRejected;
    }
    co_return co_await failedRead(ec);
  }
  *bodyBytes = parser.get().body().size();
  req->ContentLength = parser.chunked() ? -1 : static_cast<int64_t>(*bodyBytes);
  req->SetBody(std::move(parser.get().body()));
  co_return ReadResult::kRequest;
}

asio::awaitable<bool> Conn::streamBody(beast::flat_buffer& buf, RequestParser& head, BodyPipe& pipe) {
  http::request_parser<http::buffer_body> parser(std::move(static_cast<http::request_parser<http::string_body>&>(head)));
  parser.body_limit(boost::none);
  // Room for a whole piece per read: a buffer sized for heads would cut a
  // body into many small reads.
  buf.reserve(BodyPipe::kChunkBytes);
  boost::system::error_code ec;
  // The body's time runs while the peer is to send, not while the handler
  // has yet to take what came.
  Clock::time_point start = Clock::now();
  uint64_t received = 0;
  while (!parser.is_done()) {
    const Clock::time_point waitFrom = Clock::now();
    while (pipe.Full() && !pipe.Abandoned() && !aborted_) {
      setDeadline(Clock::time_point::max());
      body_wake_.expires_at(asio::steady_timer::time_point::max());
      co_await body_wake_.async_wait(asio::redirect_error(asio::use_awaitable, ec));
    }
    start += Clock::now() - waitFrom;
    if (pipe.Abandoned() || aborted_) {
      pipe.Finish(corekit::Errorf("http: reading the request body from %s stopped", remote_));
      co_return false;
    }
    std::string chunk = pipe.TakeBuffer();
    auto& body = parser.get().body();
    body.data = chunk.data();
    body.size = chunk.size();
    body.more = true;
    // The read timeout counts from the last bytes, the rate from the head.
    const corekit::Duration idle = cfg_->opts.ReadTimeout;
    setDeadline(std::min(idle > 0 ? Clock::now() + std::chrono::nanoseconds(idle) : Clock::time_point::max(),
                         bodyDeadline(start, received)));
    // What has arrived goes on at once: a slow peer's bytes do not wait
    // for a full piece.
    reading_body_ = true;
    timed_out_ = false;
    co_await http::async_read_some(socket_, buf, parser, asio::redirect_error(asio::use_awaitable, ec));
    reading_body_ = false;
    if (ec == http::error::need_buffer) ec = {};
    chunk.resize(chunk.size() - body.size);
    received += chunk.size();
    if (ec) {
      pipe.Finish(std::exchange(timed_out_, false)
                      ? corekit::Errorf("http: the request body from %s came too slowly: %d bytes", remote_, received)
                      : corekit::Errorf("http: reading the request body from %s failed: %s", remote_, ec.message()));
      co_return false;
    }
    pipe.Push(std::move(chunk));
  }
  pipe.Finish(corekit::Error());
  co_return true;
}

void Conn::wakeBody() {
  asio::post(socket_.get_executor(), [self = shared_from_this()] {
    self->body_wake_.cancel();
    boost::system::error_code ec;
    if (self->body_pipe_ && self->body_pipe_->Abandoned()) self->socket_.cancel(ec);
  });
}

asio::awaitable<Conn::ReadResult> Conn::failedRead(boost::system::error_code ec) {
  auto [code, text] = RefusalOf(ec);
  if (code == 0) co_return ReadResult::kEnd;
  co_await reject(code, text);
  co_return ReadResult::kRejected;
}

Clock::time_point Conn::bodyDeadline(Clock::time_point start, uint64_t received) const {
  const ServerOptions& o = cfg_->opts;
  if (o.MinBodyRate <= 0) return Clock::time_point::max();
  const corekit::Duration grace = o.HeadTimeout > 0 ? o.HeadTimeout : kDefaultHeadTimeout;
  const double secs = static_cast<double>(received) / static_cast<double>(o.MinBodyRate);
  return start + std::chrono::nanoseconds(grace) +
         std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(std::min(secs, 1e9)));
}

Clock::time_point Conn::headDeadline(bool first) const {
  const ServerOptions& o = cfg_->opts;
  corekit::Duration wait = first || o.IdleTimeout <= 0 ? o.ReadTimeout : o.IdleTimeout;
  // One deadline for the whole head: a peer sending a byte now and then
  // cannot hold the connection past it.
  if (o.HeadTimeout > 0 && (wait <= 0 || o.HeadTimeout < wait)) wait = o.HeadTimeout;
  return wait > 0 ? Clock::now() + std::chrono::nanoseconds(wait) : Clock::time_point::max();
}

asio::awaitable<void> Conn::awaitInput() {
  if (const auto at = headDeadline(); at < watched_) watchUntil(at);
  awaiting_input_ = true;
  boost::system::error_code ec;
  // A wait, not a read: a read that met the end of the input would leave
  // the next reader (the request's, or a handler that took the connection
  // over) waiting for readiness that had already come.
  co_await socket_.async_wait(tcp::socket::wait_read, asio::redirect_error(asio::use_awaitable, ec));
  awaiting_input_ = false;
}

asio::awaitable<void> Conn::awaitReply() {
  int state = kReplying;
  if (!reply_.compare_exchange_strong(state, kAwaited)) co_return;
  boost::system::error_code ec;
  while (reply_.load() != kReplied && !aborted_) {
    wake_.expires_at(asio::steady_timer::time_point::max());
    co_await wake_.async_wait(asio::redirect_error(asio::use_awaitable, ec));
  }
}

asio::awaitable<void> Conn::Run() {
  auto self = shared_from_this();
  beast::flat_buffer buf;
  // The first head's deadline; a later one is set when the reply before it
  // is done.
  setDeadline(headDeadline(true));
  while (!aborted_) {
    setDeadline(deadline_.load());  // a pool thread's deadline gets a wake-up
    RequestParser parser;
    Request req;
    size_t bodyBytes = 0;
    bool streamed = false;
    if (co_await readRequest(buf, parser, &req, &bodyBytes, &streamed) != ReadResult::kRequest) break;
    setDeadline(Clock::time_point::max());
    const bool keep = parser.get().keep_alive();
    if (streamed) {
      std::weak_ptr<Conn> weak = self;
      body_pipe_ = std::make_shared<BodyPipe>([weak] {
        if (auto conn = weak.lock()) conn->wakeBody();
      });
      req.SetBodySource(body_pipe_);
    }
    reply_.store(kReplying);
    const bool here = !streamed && cfg_->handler->NeverBlocks(req);
    auto ex = std::make_shared<Exchange>(self, cfg_, std::move(req), bodyBytes, body_pipe_, keep, here);
    if (here) {
      ex->Run();
    } else if (!cfg_->pool->TryPost([ex] { ex->Run(); })) {
      co_await reject(503, "503 Service Unavailable");
      break;
    }
    // A body the handler left unread ends the connection once it has replied.
    bool bodyRead = true;
    if (body_pipe_) {
      bodyRead = co_await streamBody(buf, parser, *body_pipe_);
    } else if (!here && keep && buf.size() == 0) {
      co_await awaitInput();
    }
    co_await awaitReply();
    if (aborted_) break;
    // The body's reads moved the deadline: the next head's counts from now.
    if (body_pipe_) setDeadline(headDeadline());
    body_pipe_.reset();
    if (!bodyRead) {
      co_await linger();
      break;
    }
    if (handover_) {
      endWritesNow();
      HijackFunc fn = std::move(handover_);
      std::string rest = beast::buffers_to_string(buf.data());
      watchdog_.cancel();
      fn(std::move(socket_), std::move(rest));
      co_return;
    }
    if (!keep_alive_) break;
  }
  boost::system::error_code ec;
  endWritesNow();
  socket_.shutdown(tcp::socket::shutdown_both, ec);
  socket_.close(ec);
  watchdog_.cancel();
  NoteFreed(buf.capacity());  // grown by large heads
}

void Conn::endWritesNow() {
  std::lock_guard<std::mutex> lk(sock_mu_);
  sock_open_ = false;
}

size_t Conn::WriteNow(std::string_view data) {
  std::lock_guard<std::mutex> lk(sock_mu_);
  if (!sock_open_) return 0;
  const ssize_t n = ::send(socket_.native_handle(), data.data(), data.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
  return n > 0 ? static_cast<size_t>(n) : 0;
}

void Conn::Abort() {
  asio::post(socket_.get_executor(), [self = shared_from_this()] {
    self->aborted_ = true;
    self->endWritesNow();
    boost::system::error_code ec;
    self->socket_.close(ec);
    self->wake_.cancel();
    self->body_wake_.cancel();
  });
}

void Conn::PostWrite(std::shared_ptr<std::string> data, Clock::time_point deadline,
                     std::function<void(bool ok)> done) {
  asio::post(socket_.get_executor(), [self = shared_from_this(), data, deadline, done = std::move(done)]() mutable {
    if (self->aborted_) return done(false);
    self->setDeadline(deadline);
    asio::async_write(self->socket_, asio::buffer(*data),
                      [data, done = std::move(done)](boost::system::error_code ec, size_t) { done(!ec); });
  });
}

void Conn::FinishReply(std::string data, Clock::time_point deadline, bool keepAlive, bool onIoThread) {
  if (data.empty() && onIoThread) return replyDone(keepAlive);
  if (data.empty() && keepAlive) return replyDoneFromPool();
  if (data.empty()) {
    asio::post(socket_.get_executor(), [self = shared_from_this(), keepAlive] { self->replyDone(keepAlive); });
    return;
  }
  auto bytes = std::make_shared<std::string>(std::move(data));
  PostWrite(bytes, deadline, [self = shared_from_this(), keepAlive](bool ok) { self->replyDone(keepAlive && ok); });
}

void Conn::HandOver(HijackFunc fn) {
  asio::post(socket_.get_executor(), [self = shared_from_this(), fn = std::move(fn)]() mutable {
    self->handover_ = std::move(fn);
    self->replyDone(false);
  });
}

void Conn::replyDone(bool keepAlive) {
  keep_alive_ = keepAlive;
  setDeadline(headDeadline());
  reply_.store(kReplied);
  wake_.cancel();
  // Waiting for input is only for a connection that goes on as it is.
  boost::system::error_code ec;
  if (awaiting_input_ && (!keepAlive || handover_)) socket_.cancel(ec);
}

void Conn::replyDoneFromPool() {
  keep_alive_ = true;
  deadline_.store(headDeadline());
  if (reply_.exchange(kReplied) != kAwaited) return;
  asio::post(socket_.get_executor(), [self = shared_from_this()] { self->wake_.cancel(); });
}

}  // namespace httpserver::internal
