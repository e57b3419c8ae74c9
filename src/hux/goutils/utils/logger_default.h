// The start-up logger: writes every call at once to standard error, until
// the process logger replaces it. Thread-safe; lines never interleave.
#pragma once

#include <source_location>
#include <string>

#include "hux/goutils/utils/logger.h"

namespace utils {

// Lines are "yyyy/mm/dd hh:mi:ss " + text (+ "\n"), the text by operation:
// "[debug]", "[info]", "[err]", "[Warn]" (Warn), "[warn]" (Warnf) before
// the message and the source; WarnTypef puts the source first; Msgf writes
// GetCallerInfo, the level name and the message. Type strings are ignored.
class DefaultLogger : public ILogger {
 public:
  void Close() override {}
  void Log(const LogCall& call) override;
};

// "[<file name>:<line, at least 4 digits>]" of the call site.
std::string GetCallerInfo(const std::source_location& loc);
// " (<file name>:<line, at least 4 digits>)" of the call site.
std::string getSrc(const std::source_location& loc);

}  // namespace utils
