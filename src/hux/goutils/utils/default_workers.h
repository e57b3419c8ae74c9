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

#include <cstdint>
#include <memory>

#include "hux/goutils/utils/multi_group_task.h"

namespace utils {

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
