// The toolkit's access to the process-wide patrol task of the core library
// (100 ms tick, entries keyed by id): the same instance, made on first use.
#pragma once

#include "corekit/tasks/patrol_task.h"

namespace utils {

using tasks::DefaultPatrolTask;

}  // namespace utils
