#include "corekit/apputils/apputils.h"

namespace apputils {

// Never destroyed: the stop list runs on the way out of the process.
corekit::SyncFuncList& StartFuncList() {
  static auto* list = new corekit::SyncFuncList;
  return *list;
}

corekit::SyncFuncList& StopFuncList() {
  static auto* list = new corekit::SyncFuncList;
  return *list;
}

}  // namespace apputils
