#include "platform/netio/io_pool.h"

#include <algorithm>
#include <atomic>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "corekit/catch_panic.h"

namespace netio {
namespace {

namespace asio = boost::asio;

class IoPool {
 public:
  IoPool() : ctx_(static_cast<int>(PoolSize())), guard_(asio::make_work_guard(ctx_)) {
    int n = static_cast<int>(PoolSize());
    threads_.reserve(n);
    for (int i = 0; i < n; i++) threads_.emplace_back([this] { Serve(); });
    count_.store(n);
  }

  asio::io_context& ctx() { return ctx_; }
  int count() const { return count_.load(); }

  void Stop() {
    std::lock_guard<std::mutex> lk(stop_mu_);
    if (stopped_) return;
    stopped_ = true;
    guard_.reset();
    ctx_.stop();
    for (auto& t : threads_) t.join();
    threads_.clear();
    count_.store(0);
  }

 private:
  static unsigned PoolSize() { return std::max(2u, std::thread::hardware_concurrency()); }

  // A failure escaping a completion handler is recorded and the thread
  // goes back to serving; run() returns for good only once stopped.
  void Serve() {
    while (!ctx_.stopped()) {
      corekit::DeferCatchPanic([this] { ctx_.run(); });
    }
  }

  asio::io_context ctx_;
  std::optional<asio::executor_work_guard<asio::io_context::executor_type>> guard_;
  std::vector<std::thread> threads_;
  std::atomic<int> count_{0};
  std::mutex stop_mu_;
  bool stopped_ = false;  // guarded by stop_mu_
};

std::atomic<IoPool*> g_pool{nullptr};

// Never destroyed: connection objects may still hold the context while
// static destructors run at exit.
IoPool& Pool() {
  static IoPool* pool = [] {
    auto* p = new IoPool();
    g_pool.store(p);
    return p;
  }();
  return *pool;
}

}  // namespace

asio::io_context& Context() { return Pool().ctx(); }

int ThreadCount() {
  IoPool* p = g_pool.load();
  return p ? p->count() : 0;
}

void Shutdown() {
  if (IoPool* p = g_pool.load()) p->Stop();
}

}  // namespace netio
