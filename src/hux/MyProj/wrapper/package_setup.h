// The package's one-time set-up: the %v text of handles (their compact
// JSON) and the one empty handle the package keeps for the life of the
// process. Call from the starting thread; calling again does nothing.
#pragma once

namespace wrapper {

void SetupPackage();

}  // namespace wrapper
