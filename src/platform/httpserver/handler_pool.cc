#include "platform/httpserver/handler_pool.h"

#include <algorithm>

#include "corekit/catch_panic.h"
#include "corekit/format.h"

namespace httpserver {

HandlerPool::HandlerPool(int maxThreads, size_t maxQueued, std::chrono::milliseconds idle)
    : max_threads_(maxThreads < 1 ? 1 : maxThreads), max_queued_(maxQueued), idle_(idle) {}

HandlerPool::~HandlerPool() { Close(); }

namespace {

constexpr size_t kMaxWatching = 2;
constexpr auto kWatch = std::chrono::microseconds(100);

}  // namespace

bool HandlerPool::TryPost(std::function<void()> task) {
  joinFinished();
  Idler* w = nullptr;
  {
    std::lock_guard<std::mutex> lk(mu_);
    if (closed_) return false;
    std::vector<Idler*>& idle = watchers_.empty() ? sleepers_ : watchers_;
    if (idle.empty()) {
      if (static_cast<int>(threads_.size()) < max_threads_) {
        std::thread t([this, task = std::move(task)]() mutable { work(std::move(task)); });
        threads_.emplace(t.get_id(), std::move(t));
        return true;
      }
      if (queue_.size() >= max_queued_) return false;
      queue_.push_back(std::move(task));
      return true;
    }
    w = idle.back();
    idle.pop_back();
  }
  hand(*w, std::move(task));
  return true;
}

void HandlerPool::hand(Idler& w, std::function<void()> task) {
  std::lock_guard<std::mutex> lk(w.mu);
  w.task = std::move(task);
  w.handed.store(true);
  // Under the lock: once it is let go, w may be gone. No system call when
  // the thread is watching instead of asleep.
  w.cv.notify_one();
}

std::function<void()> HandlerPool::next() {
  Idler w;
  bool watch = false;
  {
    std::lock_guard<std::mutex> lk(mu_);
    if (closed_) return nullptr;
    if (!queue_.empty()) {
      std::function<void()> task = std::move(queue_.front());
      queue_.pop_front();
      return task;
    }
    watch = watchers_.size() < kMaxWatching;
    (watch ? watchers_ : sleepers_).push_back(&w);
  }
  if (watch) {
    // The clock is read once in a while: reading it is dearer than a look
    // at the flag.
    const auto until = std::chrono::steady_clock::now() + kWatch;
    for (unsigned spins = 1; !w.handed.load(std::memory_order_acquire); spins++) {
      __builtin_ia32_pause();
      if (spins % 64 == 0 && std::chrono::steady_clock::now() >= until) break;
    }
    if (!w.handed.load()) {
      std::lock_guard<std::mutex> lk(mu_);
      if (auto it = std::find(watchers_.begin(), watchers_.end(), &w); it != watchers_.end()) {
        watchers_.erase(it);
        sleepers_.push_back(&w);
      }
    }
  }
  std::unique_lock<std::mutex> wl(w.mu);
  if (!w.cv.wait_for(wl, idle_, [&] { return w.handed.load(); })) {
    wl.unlock();
    std::lock_guard<std::mutex> lk(mu_);
    if (auto it = std::find(sleepers_.begin(), sleepers_.end(), &w); it != sleepers_.end()) {
      sleepers_.erase(it);
      return nullptr;
    }
    // Taken off the list just as the wait ended: the task is on its way.
    wl.lock();
    w.cv.wait(wl, [&] { return w.handed.load(); });
  }
  return std::move(w.task);
}

void HandlerPool::work(std::function<void()> task) {
  while (task) {
    corekit::DeferCatchPanic(task);
    task = nullptr;  // captured state goes before the next task
    task = next();
  }
  // Hand our own thread object over for joining by someone else.
  std::lock_guard<std::mutex> lk(mu_);
  auto it = threads_.find(std::this_thread::get_id());
  if (it != threads_.end()) {
    finished_.push_back(std::move(it->second));
    has_finished_.store(true, std::memory_order_relaxed);
    threads_.erase(it);
  }
  left_.notify_all();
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
  std::vector<Idler*> idle;
  {
    std::lock_guard<std::mutex> lk(mu_);
    closed_ = true;
    queue_.clear();
    idle.swap(sleepers_);
    idle.insert(idle.end(), watchers_.begin(), watchers_.end());
    watchers_.clear();
  }
  for (Idler* w : idle) hand(*w, nullptr);
  {
    std::unique_lock<std::mutex> lk(mu_);
    // Running tasks finish on their own; every wait here is bounded by them.
    while (!threads_.empty()) left_.wait_for(lk, std::chrono::milliseconds(100));
  }
  joinFinished();
}

int HandlerPool::Threads() const {
  std::lock_guard<std::mutex> lk(mu_);
  return static_cast<int>(threads_.size());
}

std::string HandlerPool::Status() const {
  std::lock_guard<std::mutex> lk(mu_);
  return corekit::Sprintf("threads:%d/%d, idle:%d, queued:%d/%d", threads_.size(), max_threads_,
                          watchers_.size() + sleepers_.size(),
                          queue_.size(), max_queued_);
}

HandlerPool& DefaultHandlerPool() {
  static HandlerPool* pool = new HandlerPool(256, 1024, std::chrono::seconds(30));
  return *pool;
}

}  // namespace httpserver
