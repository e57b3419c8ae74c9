// Where the plugin host's messages go until the process logger exists: one
// replaceable output (type text, level, message), by default the core
// logger's output with the type as sender. Levels as the process logger
// numbers them: 2 debug, 4 info, 5 warning, 6 error. Thread-safe.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <utility>

#include "corekit/format.h"
#include "corekit/sys_logger.h"

namespace plgbase {

inline constexpr corekit::LogLevel kLogDebug = 2;
inline constexpr corekit::LogLevel kLogInfo = 4;
inline constexpr corekit::LogLevel kLogWarn = 5;
inline constexpr corekit::LogLevel kLogError = 6;

using PlgLogOutputFn =
    std::function<void(const std::string& type, corekit::LogLevel level, const std::string& text)>;

// Installs the output and returns the one it replaces; an empty fn restores
// the default.
PlgLogOutputFn ConfigPlgLogOutput(PlgLogOutputFn fn);

void LogTypeText(corekit::LogLevel level, const std::string& type, const std::string& text);

template <class... T>
void LogTypef(corekit::LogLevel level, const std::string& type, std::string_view format, T&&... args) {
  LogTypeText(level, type, corekit::Sprintf(format, std::forward<T>(args)...));
}

}  // namespace plgbase
