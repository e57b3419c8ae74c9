// The process logger: the interface every subsystem logs through, the
// writers it hands records to, and the process-wide logger variable.
//
// Callers pass a type string with each record (a plugin's id, "STATE",
// "plugs", or none); file writers keep one file per type string. The call
// site is taken from the format argument (LogFormat) or the first argument
// (LogArg) where the call is written.
//
// AppLogger() and SetLogger() are thread-safe; so is every logger.
#pragma once

#include <memory>
#include <source_location>
#include <string_view>
#include <utility>

#include "corekit/args.h"
#include "hux/goutils/utils/log_record.h"

namespace utils {

// Which operation a log call was made with: loggers that write straight
// away mark some operations differently.
enum class LogCallKind {
  kDebug, kDebugTypef, kDebugf,
  kErr, kErrTypef, kErrf,
  kInfo, kInfoTypef, kInfof,
  kMsgf,
  kWarn, kWarnTypef, kWarnf,
};

// One log call as it reaches a logger.
struct LogCall {
  LogCallKind kind;
  std::string_view typestr;
  LogLevel level;
  int64_t skip;  // Msgf's skip; the call site already travels in loc
  std::source_location loc;
  std::string_view format;  // empty for the methods without format
  const corekit::Args& args;
};

class ILogger {
 public:
  virtual ~ILogger() = default;

  virtual void Close() = 0;
  // The one entry the methods below funnel into.
  virtual void Log(const LogCall& call) = 0;

  template <class... T>
  void Debug(LogArg first, T&&... rest) {
    Plain(LogCallKind::kDebug, LogLevelDebug, std::move(first), std::forward<T>(rest)...);
  }
  template <class... T>
  void DebugTypef(std::string_view typestr, LogFormat fmt, T&&... args) {
    Formatted(LogCallKind::kDebugTypef, typestr, LogLevelDebug, 0, fmt, std::forward<T>(args)...);
  }
  template <class... T>
  void Debugf(LogFormat fmt, T&&... args) {
    Formatted(LogCallKind::kDebugf, "", LogLevelDebug, 0, fmt, std::forward<T>(args)...);
  }
  template <class... T>
  void Err(LogArg first, T&&... rest) {
    Plain(LogCallKind::kErr, LogLevelError, std::move(first), std::forward<T>(rest)...);
  }
  template <class... T>
  void ErrTypef(std::string_view typestr, LogFormat fmt, T&&... args) {
    Formatted(LogCallKind::kErrTypef, typestr, LogLevelError, 0, fmt, std::forward<T>(args)...);
  }
  template <class... T>
  void Errf(LogFormat fmt, T&&... args) {
    Formatted(LogCallKind::kErrf, "", LogLevelError, 0, fmt, std::forward<T>(args)...);
  }
  template <class... T>
  void Info(LogArg first, T&&... rest) {
    Plain(LogCallKind::kInfo, LogLevelInfo, std::move(first), std::forward<T>(rest)...);
  }
  template <class... T>
  void InfoTypef(std::string_view typestr, LogFormat fmt, T&&... args) {
    Formatted(LogCallKind::kInfoTypef, typestr, LogLevelInfo, 0, fmt, std::forward<T>(args)...);
  }
  template <class... T>
  void Infof(LogFormat fmt, T&&... args) {
    Formatted(LogCallKind::kInfof, "", LogLevelInfo, 0, fmt, std::forward<T>(args)...);
  }
  // skip is kept for callers written against frame counting: a wrapper
  // that logs for its caller passes that caller's LogFormat instead.
  template <class... T>
  void Msgf(std::string_view typestr, LogLevel level, int64_t skip, LogFormat fmt, T&&... args) {
    Formatted(LogCallKind::kMsgf, typestr, level, skip, fmt, std::forward<T>(args)...);
  }
  template <class... T>
  void Warn(LogArg first, T&&... rest) {
    Plain(LogCallKind::kWarn, LogLevelWarn, std::move(first), std::forward<T>(rest)...);
  }
  template <class... T>
  void WarnTypef(std::string_view typestr, LogFormat fmt, T&&... args) {
    Formatted(LogCallKind::kWarnTypef, typestr, LogLevelWarn, 0, fmt, std::forward<T>(args)...);
  }
  template <class... T>
  void Warnf(LogFormat fmt, T&&... args) {
    Formatted(LogCallKind::kWarnf, "", LogLevelWarn, 0, fmt, std::forward<T>(args)...);
  }

 protected:
  template <class... T>
  void Plain(LogCallKind kind, LogLevel level, LogArg first, T&&... rest) {
    corekit::Args args;
    args.reserve(1 + sizeof...(T));
    args.push_back(std::move(first.value));
    (args.push_back(corekit::ToAny(std::forward<T>(rest))), ...);
    Log(LogCall{kind, "", level, 0, first.loc, "", args});
  }
  template <class... T>
  void Formatted(LogCallKind kind, std::string_view typestr, LogLevel level, int64_t skip, const LogFormat& fmt,
                 T&&... args) {
    corekit::Args packed = corekit::MakeArgs(std::forward<T>(args)...);
    Log(LogCall{kind, typestr, level, skip, fmt.loc, fmt.format, packed});
  }
};

// Receives the records of a logger, one at a time, on the logger's writer
// thread; it must not block there (the writers of this package only format
// and post).
class ILogWriter {
 public:
  virtual ~ILogWriter() = default;
  virtual void Close() = 0;
  virtual void LogWrite(const LogRecordPtr& rec) = 0;
};

// The process logger: DefaultLogger until SetLogger installs another.
ILogger& AppLogger();
// Installs the process logger. The previous one is neither closed nor
// flushed, and stays alive so that a caller still holding it is safe.
void SetLogger(std::shared_ptr<ILogger> logger);

}  // namespace utils
