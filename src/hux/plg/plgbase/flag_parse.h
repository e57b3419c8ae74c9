// A tolerant parse of the process's command line for plugins that read
// options of their own: options the caller does not declare, and values
// that do not convert, are skipped. Thread-safe (each call has its own
// set; the option catalogue has its lock).
#pragma once

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "hux/goutils/utils/flag_set.h"

namespace plgbase {

// Builds the set "flag-parse", lets declare add the caller's options and
// parses the arguments after the program path.
void TryFlagParse(const std::function<void(utils::FlagSet&)>& declare);

// The arguments after the program path (or those of ScopedCommandLine).
std::vector<std::string> CommandArguments();

// The options each component reads from the shared command line, added at
// package set-up (declare binds them to storage of its own): "--help"
// prints them all, and an option no component declares is reported.
void AddOptions(const std::string& component, std::function<void(utils::FlagSet&)> declare);
// Whether the arguments ask for help: "-h", "-help", "--h" or "--help"
// before a "--".
bool HelpAsked(const std::vector<std::string>& args);
// "Usage of <program>:", then each component's name and its options.
void PrintOptions(std::ostream& out, const std::string& program);
// The names of the options in args that no component declares, each once,
// in the order given.
std::vector<std::string> UnknownOptions(const std::vector<std::string>& args);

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
