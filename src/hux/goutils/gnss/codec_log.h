// The codec's log: errors found in received messages and debug notes of
// the packers go to one process-wide logger (sender "gnss") whose output
// is the core logger's; lower or raise its showlvl to filter. Thread-safe.
#pragma once

#include "corekit/sys_logger.h"

namespace gnss {

inline constexpr corekit::LogLevel LogLevelDebug = 2;
inline constexpr corekit::LogLevel LogLevelWarn = 5;
inline constexpr corekit::LogLevel LogLevelError = 6;

corekit::SysLogger& CodecLog();

}  // namespace gnss
