#include "platform/httpserver/heap_trim.h"

#include <malloc.h>

#include <atomic>
#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <chrono>
#include <memory>
#include <mutex>

#include "corekit/immortal.h"
#include "platform/httpserver/handler_pool.h"
#include "platform/netio/io_pool.h"

namespace httpserver {
namespace {

namespace asio = boost::asio;

constexpr auto kTrimDelay = std::chrono::seconds(1);

struct TrimState {
  std::atomic<bool> scheduled{false};
  std::mutex mu;
  std::function<void()> trim;  // guarded by mu
};

TrimState& State() {
  static TrimState& st = corekit::Immortal<TrimState>();
  return st;
}

void RunTrim() {
  auto& st = State();
  // Buffers let go from now on need a trim of their own.
  st.scheduled.store(false);
  std::function<void()> trim;
  {
    std::lock_guard lock(st.mu);
    trim = st.trim;
  }
  if (trim) {
    trim();
  } else {
    ::malloc_trim(0);
  }
}

void Schedule() {
  auto timer = std::make_shared<asio::steady_timer>(netio::Context(), kTrimDelay);
  timer->async_wait([timer](const boost::system::error_code& ec) {
    if (ec) return State().scheduled.store(false);
    // The trim may take a while on a large heap: not on an I/O thread. A
    // full pool is asked again a moment later.
    if (!DefaultHandlerPool().TryPost(RunTrim)) Schedule();
  });
}

}  // namespace

void NoteFreed(size_t bytes) {
  if (bytes < kLargeBufferBytes || State().scheduled.exchange(true)) return;
  Schedule();
}

std::function<void()> SetHeapTrimmer(std::function<void()> trim) {
  auto& st = State();
  std::lock_guard lock(st.mu);
  std::swap(st.trim, trim);
  return trim;
}

}  // namespace httpserver
