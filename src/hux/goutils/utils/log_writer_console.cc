#include "hux/goutils/utils/log_writer_console.h"

#include <unistd.h>

#include "hux/goutils/utils/convert_helpers.h"
#include "hux/goutils/utils/default_workers.h"
#include "hux/goutils/utils/log_format.h"

namespace utils {
namespace {

constexpr corekit::Duration kDrainWait = 2 * corekit::Second;

void WriteStdout(std::string_view line) {
  while (!line.empty()) {
    ssize_t n = ::write(STDOUT_FILENO, line.data(), line.size());
    if (n <= 0) return;
    line.remove_prefix(static_cast<size_t>(n));
  }
}

}  // namespace

LoggerConsoleWriter::LoggerConsoleWriter() : format("[%d %t] [%L] %M (%s)\r\n"), key_(NewObjectDNA64()) {}

std::shared_ptr<LoggerConsoleWriter> NewLoggerConsoleWriter() { return std::make_shared<LoggerConsoleWriter>(); }

LoggerConsoleWriter& LoggerConsoleWriter::SetMsgFormat(std::string_view f) {
  std::lock_guard lock(formatMu_);
  format = std::string(f);
  return *this;
}

LoggerConsoleWriter& LoggerConsoleWriter::SetLvlFilter(LogLevel lvl, LogOp op) {
  logLvl.store(lvl);
  logLvlOp.store(op);
  return *this;
}

void LoggerConsoleWriter::LogWrite(const LogRecordPtr& rec) {
  if (!rec || !IsFilter(logLvl.load(), logLvlOp.load(), rec->Level)) return;
  std::string line;
  {
    std::lock_guard lock(formatMu_);
    line = FormatLogRecord(format, rec.get());
  }
  pending->Add(1);
  corekit::Error err = DefaultWorkers()->PostTaskFunc(key_, [line = std::move(line), p = pending] {
    WriteStdout(line);
    p->Done();
  });
  if (err) pending->Done();
}

void LoggerConsoleWriter::Close() {
  if (pending->Count() > 0) pending->WaitFor(kDrainWait);
}

}  // namespace utils
