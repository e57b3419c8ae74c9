#include "hux/goutils/utils/default_workers.h"

#include "corekit/catch_panic.h"

namespace utils {
namespace {

PublishedInstance<MultiGroupTaskPtr>& Slot() {
  static auto* slot = new PublishedInstance<MultiGroupTaskPtr>();  // lives to the end of the process
  return *slot;
}

bool Create(uint8_t workType, int32_t minWork, int32_t maxWork, int32_t maxQueue) {
  return Slot().TryCreate([&] {
    MultiGroupTaskPtr task = NewMultiGroupTask();
    task->ConfigMaxWork(maxWork).ConfigMinWork(minWork).ConfigChannelMaxQueueSize(maxQueue);
    task->ConfigWorkType(workType);
    task->Start();
    return task;
  });
}

}  // namespace

bool CheckInitialDefaultWorkers(uint8_t workType, int32_t minWork, int32_t maxWork, int32_t maxQueue) {
  return Create(workType, minWork, maxWork, maxQueue);
}

bool checkDefaultWorkers() { return Slot().Published() || Create(1, 20, 128, 8192) || Slot().WaitPublished(); }

const MultiGroupTaskPtr& DefaultWorkers() {
  if (!checkDefaultWorkers()) throw corekit::Panic("DefaultWorkers创建失败!!!");
  return Slot().Get();
}

}  // namespace utils
