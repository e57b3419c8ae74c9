#include "platform/netio/io_pool.h"

#include <algorithm>
#include <atomic>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "corekit/catch_panic.h"

namespace netio {
namespace {

namespace asio = boost::asio;

unsigned PoolSize() { return std::max(2u, std::thread::hardware_concurrency()); }

// One context and the threads that serve it.
class Served {
 public:
  explicit Served(unsigned threads) : ctx_(static_cast<int>(threads)), guard_(asio::make_work_guard(ctx_)) {
    for (unsigned i = 0; i < threads; i++) threads_.emplace_back([this] { serve(); });
  }
  asio::io_context& ctx() { return ctx_; }
  // Stops the context and joins its threads.
  void Stop() {
    guard_.reset();
    ctx_.stop();
    for (auto& t : threads_) t.join();
    threads_.clear();
  }

 private:
  // A failure escaping a completion handler is recorded and the thread
  // goes back to serving; run() returns for good only once stopped.
  void serve() {
    while (!ctx_.stopped()) {
      corekit::DeferCatchPanic([this] { ctx_.run(); });
    }
  }

  asio::io_context ctx_;
  asio::executor_work_guard<asio::io_context::executor_type> guard_;
  std::vector<std::thread> threads_;
};

}  // namespace

struct ConnectionLease::Shard {
  Served served{1};
  std::atomic<int> leases{0};  // connections holding this context
};

namespace {

// The shared context with a thread per core, and as many contexts of one
// thread each for connections. On a context of one thread a completion
// runs on the thread that waited for it; with many threads on one context
// nearly every completion is a hand-over to another thread (a futex wake,
// often an interrupt to another core), which dominated a short
// request/reply exchange.
class IoPool {
 public:
  IoPool() : shared_(PoolSize()) {
    for (unsigned i = 0; i < PoolSize(); i++) shards_.push_back(std::make_unique<ConnectionLease::Shard>());
    count_.store(static_cast<int>(PoolSize()));
  }

  asio::io_context& shared() { return shared_.ctx(); }
  // The first context with room, else the one with the fewest. Takers
  // racing may both pick one context; the counts stay exact.
  ConnectionLease::Shard* take() {
    ConnectionLease::Shard* best = shards_.front().get();
    for (auto& s : shards_) {
      const int n = s->leases.load(std::memory_order_relaxed);
      if (n < kConnectionsPerContext) {
        best = s.get();
        break;
      }
      if (n < best->leases.load(std::memory_order_relaxed)) best = s.get();
    }
    best->leases.fetch_add(1, std::memory_order_relaxed);
    return best;
  }
  int count() const { return count_.load(); }

  void Stop() {
    std::lock_guard<std::mutex> lk(stop_mu_);
    if (stopped_) return;
    stopped_ = true;
    shared_.Stop();
    for (auto& s : shards_) s->served.Stop();
    count_.store(0);
  }

 private:
  Served shared_;
  std::vector<std::unique_ptr<ConnectionLease::Shard>> shards_;  // fixed once built
  std::atomic<int> count_{0};
  std::mutex stop_mu_;
  bool stopped_ = false;  // guarded by stop_mu_
};

std::atomic<IoPool*> g_pool{nullptr};

// Never destroyed: connection objects may still hold a context while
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

asio::io_context& Context() { return Pool().shared(); }

ConnectionLease TakeConnectionContext() { return ConnectionLease(Pool().take()); }

ConnectionLease::ConnectionLease(ConnectionLease&& other) noexcept : shard_(std::exchange(other.shard_, nullptr)) {}

ConnectionLease::~ConnectionLease() {
  if (shard_) shard_->leases.fetch_sub(1, std::memory_order_relaxed);
}

asio::io_context& ConnectionLease::Context() const { return shard_->served.ctx(); }

int ThreadCount() {
  IoPool* p = g_pool.load();
  return p ? p->count() : 0;
}

void Shutdown() {
  if (IoPool* p = g_pool.load()) p->Stop();
}

}  // namespace netio
