// A tolerant parse of the process's command line for plugins that read
// options of their own: options the caller does not declare, and values
// that do not convert, are skipped. Thread-safe (each call has its own set).
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "hux/goutils/utils/flag_set.h"

namespace plgbase {

// Builds the set "flag-parse", lets declare add the caller's options and
// parses the arguments after the program path.
void TryFlagParse(const std::function<void(utils::FlagSet&)>& declare);

// For tests: TryFlagParse reads these arguments (after the program path)
// instead of the process's while the guard lives. Not nested.
class ScopedCommandLine {
 public:
  explicit ScopedCommandLine(std::vector<std::string> args);
  ~ScopedCommandLine();
  ScopedCommandLine(const ScopedCommandLine&) = delete;
  ScopedCommandLine& operator=(const ScopedCommandLine&) = delete;
};

}  // namespace plgbase
