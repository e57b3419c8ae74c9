// Test helpers for the toolkit's threads: waiting for what other threads
// do, shared with the task packages below.
#pragma once

#include "corekit/tasks/test_waits.h"

namespace utils {

using tasks::BlockingCall;
using tasks::Eventually;
using tasks::Gate;
using tasks::kEventually;
using tasks::kEventuallyDuration;

}  // namespace utils
