// The real period of a short periodic timer on this machine, measured once
// at package set-up; no timing wheel ticks faster. Thread-safe.
#pragma once

#include "corekit/time.h"

namespace utils {

// 2 ms until measured.
corekit::Duration TimerResolution();
// Runs a 2 ms periodic timer for ten ticks (about 20 ms) and keeps the
// mean period. Package set-up.
void MeasureTimerResolution();

}  // namespace utils
