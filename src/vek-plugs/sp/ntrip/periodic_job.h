// Periodic work of the NTRIP nodes: a patrol entry whose only work is to
// post the job to the default keyed task groups under a key, so that the
// patrol thread never waits and the jobs of one key never overlap.
#pragma once

#include <functional>
#include <string>

#include "corekit/time.h"

namespace ntrip {

void AddPeriodicJob(const std::string& id, corekit::Duration every, const std::string& key,
                    std::function<void()> job);
void DelPeriodicJob(const std::string& id);
// Posts job once under key; false when the key's queue refused it.
bool PostJob(const std::string& key, std::function<void()> job);

}  // namespace ntrip
