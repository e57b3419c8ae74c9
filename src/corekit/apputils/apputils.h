// The host's start and stop lists: packages add their start-up and
// shut-down work while they are set up; the host runs each list newest
// first. Made on first use; thread-safe.
#pragma once

#include "corekit/sync_func_list.h"

namespace apputils {

corekit::SyncFuncList& StartFuncList();
corekit::SyncFuncList& StopFuncList();

}  // namespace apputils
