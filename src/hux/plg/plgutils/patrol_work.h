// Periodic work of the utility plugins: a patrol entry whose only job is
// to post the work to the default keyed workers under the entry's id, so
// the patrol thread never waits and one plugin's runs never overlap.
// Thread-safe.
#pragma once

#include <functional>
#include <string>

#include "corekit/time.h"

namespace plgutils {

// Adds, or replaces, the entry of id; a post the workers refuse skips
// that run.
void AddPatrolWork(const std::string& id, corekit::Duration every, std::function<void()> work);
void DelPatrolWork(const std::string& id);
// Posts work once under id; false when the workers refused it.
bool PostWork(const std::string& id, std::function<void()> work);

}  // namespace plgutils
