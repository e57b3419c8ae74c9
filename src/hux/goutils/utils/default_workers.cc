#include "hux/goutils/utils/default_workers.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

#include "corekit/catch_panic.h"

namespace utils {
namespace {

struct DefaultSlot {
  std::atomic<int32_t> createFlag{0};  // never cleared
  std::atomic<const MultiGroupTaskPtr*> instance{nullptr};
  std::mutex mu;
  std::condition_variable published;

  static DefaultSlot& Get() {
    static auto* slot = new DefaultSlot();  // lives to the end of the process
    return *slot;
  }

  bool tryCreate(uint8_t workType, int32_t minWork, int32_t maxWork, int32_t maxQueue) {
    int32_t clear = 0;
    if (!createFlag.compare_exchange_strong(clear, 1)) return false;
    auto* task = new MultiGroupTaskPtr(NewMultiGroupTask());  // its threads serve the process to its end
    (*task)->ConfigMaxWork(maxWork).ConfigMinWork(minWork).ConfigChannelMaxQueueSize(maxQueue);
    (*task)->ConfigWorkType(workType);
    (*task)->Start();
    std::lock_guard lock(mu);
    instance.store(task);
    published.notify_all();
    return true;
  }
};

}  // namespace

bool CheckInitialDefaultWorkers(uint8_t workType, int32_t minWork, int32_t maxWork, int32_t maxQueue) {
  return DefaultSlot::Get().tryCreate(workType, minWork, maxWork, maxQueue);
}

bool checkDefaultWorkers() {
  DefaultSlot& slot = DefaultSlot::Get();
  if (slot.instance.load() != nullptr) return true;
  if (slot.tryCreate(1, 20, 128, 8192)) return true;
  std::unique_lock lock(slot.mu);
  return slot.published.wait_for(lock, std::chrono::milliseconds(100), [&] { return slot.instance.load() != nullptr; });
}

const MultiGroupTaskPtr& DefaultWorkers() {
  if (!checkDefaultWorkers()) throw corekit::Panic("DefaultWorkers创建失败!!!");
  return *DefaultSlot::Get().instance.load();
}

}  // namespace utils
