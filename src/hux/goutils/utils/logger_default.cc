#include "hux/goutils/utils/logger_default.h"

#include <unistd.h>

#include <mutex>

#include "corekit/clock.h"
#include "corekit/format.h"
#include "corekit/immortal.h"
#include "corekit/time_layout.h"
#include "hux/goutils/utils/file_paths.h"
#include "hux/goutils/utils/log_format.h"

namespace utils {
namespace {

std::string_view Tag(LogCallKind kind) {
  switch (kind) {
    case LogCallKind::kDebug:
    case LogCallKind::kDebugf:
    case LogCallKind::kDebugTypef:
      return "[debug]";
    case LogCallKind::kInfo:
    case LogCallKind::kInfof:
    case LogCallKind::kInfoTypef:
      return "[info]";
    case LogCallKind::kErr:
    case LogCallKind::kErrf:
    case LogCallKind::kErrTypef:
      return "[err]";
    case LogCallKind::kWarn:
      return "[Warn]";
    default:
      return "[warn]";
  }
}

bool IsPlain(LogCallKind kind) {
  return kind == LogCallKind::kDebug || kind == LogCallKind::kInfo || kind == LogCallKind::kErr ||
         kind == LogCallKind::kWarn;
}

void WriteLine(std::string line) {
  static std::mutex& mu = corekit::Immortal<std::mutex>();
  if (line.empty() || line.back() != '\n') line.push_back('\n');
  std::lock_guard lock(mu);
  std::string_view rest = line;
  while (!rest.empty()) {
    ssize_t n = ::write(STDERR_FILENO, rest.data(), rest.size());
    if (n <= 0) return;
    rest.remove_prefix(static_cast<size_t>(n));
  }
}

std::string FileAndLine(std::string_view open, const std::source_location& loc, std::string_view close) {
  return corekit::Sprintf("%s%s:%.4d%s", open, ExtractFileName(loc.file_name()), static_cast<int64_t>(loc.line()),
                          close);
}

}  // namespace

std::string GetCallerInfo(const std::source_location& loc) { return FileAndLine("[", loc, "]"); }

std::string getSrc(const std::source_location& loc) { return FileAndLine(" (", loc, ")"); }

void DefaultLogger::Log(const LogCall& call) {
  std::string msg = IsPlain(call.kind) ? SprintArgs(call.args) : corekit::Vsprintf(call.format, call.args);
  std::string text;
  if (call.kind == LogCallKind::kMsgf) {
    text = GetCallerInfo(call.loc) + LogLevelName(call.level) + msg;
  } else if (call.kind == LogCallKind::kWarnTypef) {
    text = getSrc(call.loc) + std::string(Tag(call.kind)) + msg;
  } else {
    text = std::string(Tag(call.kind)) + msg + getSrc(call.loc);
  }
  WriteLine(corekit::FormatTime(corekit::Now(), "yyyy/mm/dd hh:mi:ss") + " " + LogMessageText(text));
}

}  // namespace utils
