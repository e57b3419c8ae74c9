// The core library's minimal logger: formatted messages handed to one
// replaceable output function (by default standard error with the local
// date and time). Thread-safe.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "corekit/args.h"

namespace corekit {

using LogLevel = int8_t;

class Logger {
 public:
  virtual ~Logger() = default;
  // Implementations override this form; LogPrintf packs its arguments.
  virtual void VLogPrintf(LogLevel level, std::string_view format, const Args& args) = 0;

  template <class... T>
  void LogPrintf(LogLevel level, std::string_view format, T&&... args) {
    VLogPrintf(level, format, MakeArgs(std::forward<T>(args)...));
  }
};

// Receives (call depth, level, sender, message text).
using LogOutputFn =
    std::function<void(int64_t calldepth, LogLevel level, std::string_view sender, std::string_view text)>;

// Hands a message to the installed output.
void LogOutputFunc(int64_t calldepth, LogLevel level, std::string_view sender, std::string_view text);

// Installs the output for the whole process and returns the one it
// replaces; an empty fn restores the default.
LogOutputFn ConfigLogOutputFunc(LogOutputFn fn);

class SysLogger : public Logger {
 public:
  explicit SysLogger(std::string sender = "", LogLevel showlvl = 0, int64_t skiplvl = 0)
      : sender(std::move(sender)), showlvl(showlvl), skiplvl(skiplvl) {}

  // Drops messages below showlvl; hands the others to LogOutputFunc with
  // (skiplvl, level, sender, text).
  void VLogPrintf(LogLevel level, std::string_view format, const Args& args) override;
  void SetShowLvl(LogLevel level) { showlvl.store(level, std::memory_order_relaxed); }

  const std::string sender;       // names the source of the messages
  std::atomic<LogLevel> showlvl;  // messages below it are dropped
  const int64_t skiplvl;          // call depth handed to the output
};

// Formats and hands the text to LogOutputFunc with (2, 0, "", text).
void VLogPrintf(std::string_view format, const Args& args);

template <class... T>
void LogPrintf(std::string_view format, T&&... args) {
  VLogPrintf(format, MakeArgs(std::forward<T>(args)...));
}

}  // namespace corekit
