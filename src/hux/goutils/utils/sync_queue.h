// The toolkit's locked first-in first-out queue (task queues, the logger's
// record queue, plugin queues): the core queue over the shared node pool.
#pragma once

#include "corekit/sync_queue.h"

namespace utils {

using corekit::NewSyncQueue;
using corekit::SyncQueue;

}  // namespace utils
