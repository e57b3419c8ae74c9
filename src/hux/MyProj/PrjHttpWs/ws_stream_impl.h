// The WebSocket stream over Beast, for plain and TLS connections. Only the
// package's .cc files include it: it pulls in Asio and Beast.
#pragma once

#include <atomic>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/ssl/stream.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/ssl/ssl_stream.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <chrono>
#include <deque>
#include <mutex>
#include <utility>

#include "hux/MyProj/PrjHttpWs/ws_stream.h"

namespace PrjHttpWs::internal {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using SteadyClock = std::chrono::steady_clock;

using PlainWs = websocket::stream<beast::tcp_stream>;
using TlsWs = websocket::stream<beast::ssl_stream<beast::tcp_stream>>;

corekit::Error ErrorOf(const boost::system::error_code& ec);
// "websocket: message too slow": a message fell behind its rate; the
// stream was closed with code 1008 for it.
const corekit::Error& ErrTooSlow();
// "websocket: send queue full": the stream was closed for it.
const corekit::Error& ErrQueueFull();

// Options both sides share: no idle limit, whole frames, the message cap.
template <class Ws>
void ConfigureStream(Ws& ws, beast::role_type role) {
  ws.set_option(websocket::stream_base::timeout::suggested(role));
  ws.read_message_max(kMaxMessageBytes);
  ws.auto_fragment(false);
}

// REQUIRES: the handshake is done before Start; every operation on ws()
// after Start runs on the stream's executor (a strand, or a context run by
// one thread for a connection taken over from the HTTP server).
template <class Ws>
class WsStreamImpl : public WsStream, public std::enable_shared_from_this<WsStreamImpl<Ws>> {
 public:
  template <class... A>
  explicit WsStreamImpl(A&&... args) : ws_(std::forward<A>(args)...) {}

  Ws& ws() { return ws_; }

  // Begins tracking frame arrivals.
  void Start() {
    touch();
    ws_.control_callback([this](websocket::frame_type, beast::string_view) { touch(); });
  }

  corekit::Error Send(int payloadType, std::string bytes, SendDone done) override {
    std::unique_lock<std::mutex> lk(mu_);
    if (closed_) return ErrNotConnected();
    if (queued_bytes_ + bytes.size() > kMaxQueuedBytes) {
      lk.unlock();
      Close();
      return ErrQueueFull();
    }
    queued_bytes_ += bytes.size();
    queue_.push_back(Item{payloadType, std::move(bytes), std::move(done)});
    if (writing_) return corekit::Error();
    writing_ = true;
    lk.unlock();
    asio::post(ws_.get_executor(), [self = this->shared_from_this()] { self->writeNext(); });
    return corekit::Error();
  }

  void AsyncReceive(ReceiveDone done) override {
    asio::post(ws_.get_executor(), [self = this->shared_from_this(), done = std::move(done)]() mutable {
      if (self->Closed()) return done(0, std::string(), ErrNotConnected());
      self->readMore(std::move(done));
    });
  }

  void Close() override {
    {
      std::lock_guard<std::mutex> lk(mu_);
      if (closed_) return;
      closed_ = true;
    }
    asio::post(ws_.get_executor(), [self = this->shared_from_this()] { self->teardown(); });
  }

  void GoAway(std::function<void()> done) override {
    {
      std::unique_lock<std::mutex> lk(mu_);
      if (closed_) {
        lk.unlock();
        if (done) done();
        return;
      }
      closed_ = true;
    }
    asio::post(ws_.get_executor(), [self = this->shared_from_this(), done = std::move(done)]() mutable {
      self->closeWith(websocket::close_code::going_away, std::move(done));
    });
  }

  bool Closed() const override {
    std::lock_guard<std::mutex> lk(mu_);
    return closed_;
  }

  corekit::Duration SinceLastFrame() const override {
    return (SteadyClock::now().time_since_epoch() - std::chrono::nanoseconds(last_frame_ns_.load())).count();
  }

 private:
  struct Item {
    int type;
    std::string bytes;
    SendDone done;
  };

  void touch() {
    last_frame_ns_.store(std::chrono::duration_cast<std::chrono::nanoseconds>(SteadyClock::now().time_since_epoch()).count());
  }

  // On the strand: whole messages are put together from pieces so that a
  // slow large message still counts as frames arriving. A message must
  // keep up its rate from its first bytes on, however they trickle.
  void readMore(ReceiveDone done) {
    ws_.async_read_some(rbuf_, 64 << 10,
                        [self = this->shared_from_this(), done = std::move(done)](boost::system::error_code ec,
                                                                                   size_t) mutable {
                          if (ec) {
                            self->rbuf_.clear();
                            self->endMessage();
                            return done(0, std::string(), self->too_slow_ ? ErrTooSlow() : ErrorOf(ec));
                          }
                          self->touch();
                          if (!self->ws_.is_message_done()) {
                            self->watchMessage();
                            return self->readMore(std::move(done));
                          }
                          self->endMessage();
                          int type = self->ws_.got_text() ? kTextMessage : kBinaryMessage;
                          std::string payload = beast::buffers_to_string(self->rbuf_.data());
                          self->rbuf_.clear();
                          done(type, std::move(payload), corekit::Error());
                        });
  }

  // On the strand: when the message under way must be in whole.
  SteadyClock::time_point messageDeadline() const {
    const double secs = static_cast<double>(rbuf_.size()) / static_cast<double>(kMinMessageRate);
    return message_start_ + std::chrono::nanoseconds(kMessageGrace) +
           std::chrono::duration_cast<SteadyClock::duration>(std::chrono::duration<double>(secs));
  }
  // On the strand: part of a message is in; the first part starts its time.
  void watchMessage() {
    if (message_timer_) return;
    message_start_ = SteadyClock::now();
    message_timer_ = std::make_shared<asio::steady_timer>(ws_.get_executor());
    armMessageTimer();
  }
  void armMessageTimer() {
    message_timer_->expires_at(messageDeadline());
    message_timer_->async_wait([self = this->shared_from_this(), timer = message_timer_](boost::system::error_code ec) {
      if (ec || timer != self->message_timer_) return;
      if (SteadyClock::now() < self->messageDeadline()) return self->armMessageTimer();
      {
        std::lock_guard<std::mutex> lk(self->mu_);
        if (self->closed_) return;
        self->closed_ = true;
      }
      self->too_slow_ = true;
      self->closeWith(websocket::close_code::policy_error, nullptr);
    });
  }
  // On the strand.
  void endMessage() {
    if (auto t = std::exchange(message_timer_, nullptr)) t->cancel();
  }

  // On the strand.
  void writeNext() {
    {
      std::lock_guard<std::mutex> lk(mu_);
      if (closed_ || queue_.empty()) {
        writing_ = false;
        return;
      }
      current_ = std::move(queue_.front());
      queue_.pop_front();
      queued_bytes_ -= current_.bytes.size();
    }
    in_flight_ = true;
    auto finish = [self = this->shared_from_this()](boost::system::error_code ec) {
      self->in_flight_ = false;
      SendDone done = std::move(self->current_.done);
      self->current_ = Item{};
      if (done) done(ec ? ErrorOf(ec) : corekit::Error());
      if (self->close_after_write_) return self->sendClose();
      if (ec) return self->Close();
      self->writeNext();
    };
    if (current_.type == kPingMessage) {
      ws_.async_ping({}, std::move(finish));
      return;
    }
    ws_.text(current_.type != kBinaryMessage);
    ws_.async_write(asio::buffer(current_.bytes),
                    [finish = std::move(finish)](boost::system::error_code ec, size_t) mutable { finish(ec); });
  }

  // On the strand: the queued frames fail.
  void dropQueued() {
    std::deque<Item> dropped;
    {
      std::lock_guard<std::mutex> lk(mu_);
      dropped.swap(queue_);
      queued_bytes_ = 0;
    }
    for (auto& it : dropped) {
      if (it.done) it.done(ErrNotConnected());
    }
  }

  // On the strand, once, after GoAway or for a message too slow. The
  // deadline covers the frame being written, the close frame and the wait
  // for the peer's answer.
  void closeWith(websocket::close_code code, std::function<void()> done) {
    after_close_ = std::move(done);
    close_code_ = code;
    dropQueued();
    // A timer of its own: the stream's own deadline may not be set while
    // a read and a write are both under way.
    goaway_timer_ = std::make_shared<asio::steady_timer>(ws_.get_executor());
    goaway_timer_->expires_after(std::chrono::nanoseconds(kGoAwayWait));
    goaway_timer_->async_wait([self = this->shared_from_this()](boost::system::error_code ec) {
      if (!ec) self->teardown();
    });
    if (in_flight_) {
      close_after_write_ = true;  // one write at a time: the close frame follows it
      return;
    }
    sendClose();
  }

  // On the strand.
  void sendClose() {
    close_after_write_ = false;
    websocket::close_reason why(close_code_);
    if (close_code_ == websocket::close_code::policy_error) why.reason = "message too slow";
    ws_.async_close(why, [self = this->shared_from_this()](boost::system::error_code) { self->teardown(); });
  }

  // On the strand, once, after Close or at the end of GoAway.
  void teardown() {
    if (goaway_timer_) goaway_timer_->cancel();
    endMessage();
    dropQueued();
    boost::system::error_code ec;
    beast::get_lowest_layer(ws_).socket().shutdown(tcp::socket::shutdown_both, ec);
    beast::get_lowest_layer(ws_).close();
    if (auto done = std::exchange(after_close_, nullptr)) done();
  }

  Ws ws_;
  beast::flat_buffer rbuf_;  // on the strand
  Item current_;             // on the strand: the frame being written
  bool in_flight_ = false;   // on the strand: current_ is being written
  bool close_after_write_ = false;     // on the strand: GoAway waits for current_
  std::function<void()> after_close_;  // on the strand: GoAway's completion
  std::shared_ptr<asio::steady_timer> goaway_timer_;  // on the strand: GoAway's deadline
  websocket::close_code close_code_ = websocket::close_code::going_away;  // on the strand
  std::shared_ptr<asio::steady_timer> message_timer_;  // on the strand: while a message is part in
  SteadyClock::time_point message_start_{};            // on the strand
  bool too_slow_ = false;                              // on the strand: closed for it
  std::atomic<int64_t> last_frame_ns_{0};

  mutable std::mutex mu_;
  std::deque<Item> queue_;   // guarded by mu_
  size_t queued_bytes_ = 0;  // guarded by mu_
  bool writing_ = false;     // guarded by mu_: a writeNext chain is running
  bool closed_ = false;      // guarded by mu_
};

extern template class WsStreamImpl<PlainWs>;
extern template class WsStreamImpl<TlsWs>;

}  // namespace PrjHttpWs::internal
