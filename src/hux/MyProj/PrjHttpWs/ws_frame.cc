/*
 * Makes the stream's callback calls blocking: each function passes a callback that fills a
 * promise, then waits on the future. The callback shares ownership of the promise, because the
 * waiting side may give up and return before the callback comes.
 */
#include "hux/MyProj/PrjHttpWs/ws_frame.h"

#include <boost/asio/io_context.hpp>
#include <chrono>
#include <future>

#include "platform/netio/io_pool.h"

namespace PrjHttpWs {
namespace {

const corekit::Error& ErrWriteTimeout() {
  static const corekit::Error& err = corekit::NewProcessError("websocket: write timeout");
  return err;
}

const corekit::Error& ErrStopped() {
  static const corekit::Error& err = corekit::NewProcessError("websocket: network stopped");
  return err;
}

// Waits for the future, giving up when the I/O context has stopped (its
// completions would never come) or, with a limit, after it.
template <class T>
bool Await(std::future<T>& f, corekit::Duration limit) {
  // A limit of 0 means none. Time and context are looked at once a second, so a timeout may be
  // noticed up to about a second late.
  auto until = std::chrono::steady_clock::now() + std::chrono::nanoseconds(limit);
  while (f.wait_for(std::chrono::seconds(1)) != std::future_status::ready) {
    if (netio::Context().stopped() || (limit > 0 && std::chrono::steady_clock::now() >= until)) return false;
  }
  return true;
}

}  // namespace

corekit::Error SendWsMessage(const std::shared_ptr<WsStream>& conn, int payloadType, std::string bytes) {
  if (!conn) return ErrNotConnected();
  auto result = std::make_shared<std::promise<corekit::Error>>();
  auto done = result->get_future();
  auto sent = [result](corekit::Error e) { result->set_value(std::move(e)); };
  if (auto err = conn->Send(payloadType, std::move(bytes), std::move(sent))) return err;
  if (!Await(done, kWriteTimeout)) {
    // After a timeout it is unknown how much of the frame went out, so the connection cannot carry
    // another.
    conn->Close();
    return netio::Context().stopped() ? ErrStopped() : ErrWriteTimeout();
  }
  return done.get();
}

WsMessage ReceiveMessage(const std::shared_ptr<WsStream>& conn) {
  if (!conn) return WsMessage{0, "", ErrNotConnected()};
  auto result = std::make_shared<std::promise<WsMessage>>();
  auto done = result->get_future();
  conn->AsyncReceive([result](int type, std::string payload, corekit::Error err) {
    result->set_value(WsMessage{type, std::move(payload), std::move(err)});
  });
  // No time limit: a quiet connection is normal here, and WsClient's timeout task closes one that
  // is silent too long.
  if (!Await(done, 0)) {
    conn->Close();
    return WsMessage{0, "", ErrStopped()};
  }
  return done.get();
}

}  // namespace PrjHttpWs
