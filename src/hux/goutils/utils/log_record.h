// One log record and what every logger and log writer shares: levels,
// level filters, the place of the log call and the message text.
//
// Records are made on the logging thread and never changed afterwards, so
// writers on other threads read them without a lock.
#pragma once

#include <any>
#include <concepts>
#include <cstdint>
#include <memory>
#include <source_location>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "corekit/args.h"
#include "corekit/time.h"

namespace utils {

// 0 to 7; the level methods use 2 (debug), 4 (info), 5 (warn), 6 (error).
using LogLevel = int64_t;
inline constexpr LogLevel LogLevelDebug = 2;
inline constexpr LogLevel LogLevelInfo = 4;
inline constexpr LogLevel LogLevelWarn = 5;
inline constexpr LogLevel LogLevelError = 6;

// "LV0", "LV1", "DEBG", "TRAC", "INFO", "WARN", "EROR", "LogLV7"; "LV<n>"
// for a level outside 0 to 7.
std::string LogLevelName(LogLevel level);

// A writer's level filter: 1 only the filter level, 2 that level and above,
// 3 that level and below; any other value passes everything.
using LogOp = uint8_t;
inline constexpr LogOp LogOpEqual = 1;
inline constexpr LogOp LogOpAtLeast = 2;
inline constexpr LogOp LogOpAtMost = 3;

// Whether a record of level passes the filter (filterLvl, op).
bool IsFilter(LogLevel filterLvl, LogOp op, LogLevel level);

struct LogRecord {
  LogLevel Level = 0;
  corekit::Time Created;  // local time of the log call
  std::string Source;     // "<package path>/<qualified function>:<line>", or empty
  std::string Typestr;    // selects the log file; may be empty
  std::string Msg;
  std::string Buf;  // raw bytes of LogMsgRaw; no writer reads them
};

using LogRecordPtr = std::shared_ptr<const LogRecord>;

// The source text of a call site: the source file's directory below "src/"
// (the package path), "/", the qualified name of the function without
// return type and parameters, ":" and the line.
std::string LogSource(const std::source_location& loc);

// A format text with the place of the log call, taken where the text
// converts, i.e. on the caller's line. A helper that logs on behalf of its
// own caller takes a LogFormat parameter and hands it on, so that the
// record names that caller. Lives only for the call it is passed to.
struct LogFormat {
  LogFormat(const char* f, std::source_location l = std::source_location::current()) : format(f), loc(l) {}
  LogFormat(std::string_view f, std::source_location l = std::source_location::current()) : format(f), loc(l) {}
  LogFormat(const std::string& f, std::source_location l = std::source_location::current())
      : format(f), loc(l) {}

  std::string_view format;
  std::source_location loc;
};

// The first argument of a method without format, carrying the call site.
struct LogArg {
  template <class T>
    requires(!std::same_as<std::remove_cvref_t<T>, LogArg>)
  LogArg(T&& v, std::source_location l = std::source_location::current())
      : value(corekit::ToAny(std::forward<T>(v))), loc(l) {}

  std::any value;
  std::source_location loc;
};

// The arguments one after another in their %v form, a blank between two
// neighbours when neither is a text.
std::string SprintArgs(const corekit::Args& args);

// The message of a formatted call: the arguments as SprintArgs when the
// format is empty, else the format filled when there are arguments, else
// the format itself.
std::string LogMessage(std::string_view format, const corekit::Args& args);

}  // namespace utils
