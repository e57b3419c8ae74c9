// The toolkit's linked list, with the one node pool shared by every list of
// the process (histories, queues, timing wheel, logger): the core list.
#pragma once

#include "corekit/dlinklist.h"

namespace utils {

using corekit::DLinklist;
using corekit::DLinkNode;
using corekit::DLinkNodePtr;
using corekit::NewDlinklist;
using corekit::NewDlinknode;
using corekit::NewDlinknodeFromPool;

}  // namespace utils
