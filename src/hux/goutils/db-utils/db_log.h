// Log lines of the database layer, at the process logger's levels (debug,
// warning, error). They go to the core output (corekit/sys_logger.h) until
// the process logger takes it over. Thread-safe.
#pragma once

#include <string_view>

#include "corekit/format.h"

namespace db_utils {

void LogLine(int8_t level, std::string_view text);

inline constexpr int8_t kLogDebug = 2;
inline constexpr int8_t kLogWarn = 5;
inline constexpr int8_t kLogError = 6;

template <class... T>
void LogDebugf(std::string_view format, T&&... args) {
  LogLine(kLogDebug, corekit::Sprintf(format, std::forward<T>(args)...));
}
template <class... T>
void LogWarnf(std::string_view format, T&&... args) {
  LogLine(kLogWarn, corekit::Sprintf(format, std::forward<T>(args)...));
}
inline void LogErr(std::string_view text) { LogLine(kLogError, text); }

}  // namespace db_utils
