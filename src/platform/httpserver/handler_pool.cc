#include "platform/httpserver/handler_pool.h"

#include "corekit/catch_panic.h"
#include "corekit/format.h"

namespace httpserver {

HandlerPool::HandlerPool(int maxThreads, size_t maxQueued, std::chrono::milliseconds idle)
    : max_threads_(maxThreads < 1 ? 1 : maxThreads), max_queued_(maxQueued), idle_(idle) {}

HandlerPool::~HandlerPool() { Close(); }

namespace {

constexpr int kMaxWatching = 2;
constexpr auto kWatch = std::chrono::microseconds(100);

}  // namespace

bool HandlerPool::TryPost(std::function<void()> task) {
  joinFinished();
  {
    std::lock_guard<std::mutex> lk(mu_);
    // Room: the queue limit plus the tasks that idle, starting or
    // startable threads take at once.
    const int free = idle_threads_ + starting_;
    size_t room = max_queued_ + static_cast<size_t>(free) + (max_threads_ - threads_.size());
    if (closed_ || queue_.size() >= room) return false;
    queue_.push_back(std::move(task));
    queued_.store(queue_.size(), std::memory_order_relaxed);
    if (static_cast<int>(queue_.size()) > free && static_cast<int>(threads_.size()) < max_threads_) {
      starting_++;
      std::thread t([this] { work(); });
      threads_.emplace(t.get_id(), std::move(t));
      return true;
    }
    // Each watching thread takes one task before it sleeps.
    if (static_cast<int>(queue_.size()) <= watching_) return true;
  }
  // Outside the lock: the woken thread can take the task at once.
  cv_.notify_one();
  return true;
}

void HandlerPool::watchQueue(std::unique_lock<std::mutex>& lk) {
  if (watching_ >= kMaxWatching || closed_ || !queue_.empty()) return;
  watching_++;
  lk.unlock();
  // The clock is read once in a while: reading it is dearer than a look
  // at the queue.
  const auto until = std::chrono::steady_clock::now() + kWatch;
  for (unsigned spins = 1; queued_.load(std::memory_order_relaxed) == 0 && !closing_.load(std::memory_order_relaxed);
       spins++) {
    __builtin_ia32_pause();
    if (spins % 64 == 0 && std::chrono::steady_clock::now() >= until) break;
  }
  lk.lock();
  watching_--;
}

void HandlerPool::work() {
  std::unique_lock<std::mutex> lk(mu_);
  starting_--;
  for (;;) {
    idle_threads_++;
    watchQueue(lk);
    bool woke = cv_.wait_for(lk, idle_, [this] { return closed_ || !queue_.empty(); });
    idle_threads_--;
    if (closed_ || !woke) break;
    std::function<void()> task = std::move(queue_.front());
    queue_.pop_front();
    queued_.store(queue_.size(), std::memory_order_relaxed);
    lk.unlock();
    corekit::DeferCatchPanic(task);
    task = nullptr;  // captured state goes before the lock is taken again
    lk.lock();
  }
  // Hand our own thread object over for joining by someone else.
  auto it = threads_.find(std::this_thread::get_id());
  if (it != threads_.end()) {
    finished_.push_back(std::move(it->second));
    has_finished_.store(true, std::memory_order_relaxed);
    threads_.erase(it);
  }
  cv_.notify_all();
}

void HandlerPool::joinFinished() {
  // Every post looks: the lock only when a thread has left.
  if (!has_finished_.load(std::memory_order_relaxed)) return;
  std::vector<std::thread> done;
  {
    std::lock_guard<std::mutex> lk(mu_);
    done.swap(finished_);
    has_finished_.store(false, std::memory_order_relaxed);
  }
  for (auto& t : done) t.join();
}

void HandlerPool::Close() {
  {
    std::unique_lock<std::mutex> lk(mu_);
    closed_ = true;
    closing_.store(true);
    queue_.clear();
    queued_.store(0);
    cv_.notify_all();
    // Running tasks finish on their own; every wait here is bounded by them.
    while (!threads_.empty()) cv_.wait_for(lk, std::chrono::milliseconds(100));
  }
  joinFinished();
}

int HandlerPool::Threads() const {
  std::lock_guard<std::mutex> lk(mu_);
  return static_cast<int>(threads_.size());
}

std::string HandlerPool::Status() const {
  std::lock_guard<std::mutex> lk(mu_);
  return corekit::Sprintf("threads:%d/%d, idle:%d, queued:%d/%d", threads_.size(), max_threads_, idle_threads_,
                          queue_.size(), max_queued_);
}

HandlerPool& DefaultHandlerPool() {
  static HandlerPool* pool = new HandlerPool(256, 1024, std::chrono::seconds(30));
  return *pool;
}

}  // namespace httpserver
