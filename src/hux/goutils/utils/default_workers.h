// The process-wide grouped task executor (utils::DefaultWorkers): list
// reloads, asynchronous subscriber deliveries, queued network sends, the
// console log output and the plugins' own posted work run there.
//
// Made once by whichever comes first: the host's base initialisation
// (CheckInitialDefaultWorkers, its own settings) or an earlier use (work
// type 1, 20 to 128 workers, 8192 tasks per key). It is handed out only
// once configured and started, and lives to the end of the process.
// Thread-safe.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>

#include "hux/goutils/utils/multi_group_task.h"

namespace utils {

// A process-wide instance made once, by whichever caller comes first, and
// handed out only once it is made in full (configured and started). Never
// destroyed: its threads serve the process to its end.
template <class T>
class PublishedInstance {
 public:
  // Makes and publishes make()'s value when nobody has begun to; false,
  // doing nothing, otherwise.
  template <class Make>
  bool TryCreate(Make&& make) {
    int32_t clear = 0;
    if (!createFlag_.compare_exchange_strong(clear, 1)) return false;
    auto* value = new T(make());
    std::lock_guard lock(mu_);
    instance_.store(value);
    published_.notify_all();
    return true;
  }
  // Whether it is published, waiting up to 100 ms for a creator at work.
  bool WaitPublished() {
    if (instance_.load() != nullptr) return true;
    std::unique_lock lock(mu_);
    return published_.wait_for(lock, std::chrono::milliseconds(100), [&] { return instance_.load() != nullptr; });
  }
  // REQUIRES: published.
  const T& Get() const { return *instance_.load(); }
  bool Published() const { return instance_.load() != nullptr; }

 private:
  std::atomic<int32_t> createFlag_{0};  // never cleared
  std::atomic<const T*> instance_{nullptr};
  std::mutex mu_;
  std::condition_variable published_;
};

// Creates and starts the default instance with these settings when nobody
// has begun to create it yet; false, changing nothing, otherwise.
bool CheckInitialDefaultWorkers(uint8_t workType, int32_t minWork, int32_t maxWork, int32_t maxQueue);
// Whether the default instance exists, creating it when nobody has begun
// to; a caller that finds another one creating it waits up to 100 ms.
bool checkDefaultWorkers();
// The default instance; raises corekit::Panic "DefaultWorkers创建失败!!!"
// when it cannot be had.
const MultiGroupTaskPtr& DefaultWorkers();

}  // namespace utils
