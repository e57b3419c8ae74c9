// The core library's one-time set-up: what must be in place before the
// other packages run (the %v texts of the core's own value types).
// Call from the starting thread; calling again does nothing.
#pragma once

namespace corekit {

void SetupPackage();

}  // namespace corekit
