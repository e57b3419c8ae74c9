/*
 * Holds the parts of the stream that need no template: the shut-down of many streams at once, the
 * shared errors, and the single instantiation of the stream for plain and TLS connections.
 */
#include "hux/MyProj/PrjHttpWs/ws_stream.h"

#include <condition_variable>
#include <mutex>

#include "hux/MyProj/PrjHttpWs/ws_stream_impl.h"

namespace PrjHttpWs {

void GoAwayAll(const std::vector<std::shared_ptr<WsStream>>& streams) {
  // Shared with the completions, which may come after the wait gave up.
  struct Latch {
    std::mutex mu;
    std::condition_variable cv;
    size_t left = 0;  // guarded by mu
  };
  auto latch = std::make_shared<Latch>();
  // Set before the first GoAway, because a stream already closed runs its completion within the
  // call.
  latch->left = streams.size();
  for (const auto& s : streams) {
    s->GoAway([latch] {
      std::lock_guard<std::mutex> lk(latch->mu);
      if (--latch->left == 0) latch->cv.notify_all();
    });
  }
  std::unique_lock<std::mutex> lk(latch->mu);
  // Half a second beyond each stream's own deadline, 1.5 seconds in all; with no streams it
  // returns at once.
  latch->cv.wait_for(lk, std::chrono::nanoseconds(kGoAwayWait) + std::chrono::milliseconds(500),
                     [&] { return latch->left == 0; });
}

const corekit::Error& ErrNotConnected() {
  static const corekit::Error& err = corekit::NewProcessError("尚未建立连接");
  return err;
}

namespace internal {

corekit::Error ErrorOf(const boost::system::error_code& ec) { return corekit::NewError(ec.message()); }

const corekit::Error& ErrTooSlow() {
  static const corekit::Error& err = corekit::NewProcessError("websocket: message too slow");
  return err;
}

const corekit::Error& ErrQueueFull() {
  static const corekit::Error& err = corekit::NewProcessError("websocket: send queue full");
  return err;
}

template class WsStreamImpl<PlainWs>;
template class WsStreamImpl<TlsWs>;

}  // namespace internal
}  // namespace PrjHttpWs
