// The index page of the plugins that offer the status object, the message
// history and an item list. Thread-safe (no state).
#pragma once

#include "corekit/bytes.h"

namespace plgbase {

// Links to "status", "msglist", with withLevel "msgshowlvl", and "lst".
corekit::Bytes HistoryIndexPage(bool withLevel);

}  // namespace plgbase
