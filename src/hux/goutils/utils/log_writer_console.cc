/*
 * Filters records on the logging thread and queues them, then formats and prints them in a task on
 * the shared executor. The pending count ties the two sides together: LogWrite raises it, the
 * drain lowers it after printing, and Close waits on it.
 */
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
    // A write may take only part of the line, so the rest goes out in the next turn.
    line.remove_prefix(static_cast<size_t>(n));
  }
}

}  // namespace

LoggerConsoleWriter::LoggerConsoleWriter() : key_(NewObjectDNA64()) { st_->format = "[%d %t] [%L] %M (%s)\r\n"; }

std::shared_ptr<LoggerConsoleWriter> NewLoggerConsoleWriter() { return std::make_shared<LoggerConsoleWriter>(); }

LoggerConsoleWriter& LoggerConsoleWriter::SetMsgFormat(std::string_view f) {
  std::lock_guard lock(st_->formatMu);
  st_->format = std::string(f);
  return *this;
}

LoggerConsoleWriter& LoggerConsoleWriter::SetLvlFilter(LogLevel lvl, LogOp op) {
  logLvl.store(lvl);
  logLvlOp.store(op);
  return *this;
}

void LoggerConsoleWriter::LogWrite(const LogRecordPtr& rec) {
  if (!rec || !IsFilter(logLvl.load(), logLvlOp.load(), rec->Level)) return;
  // Counted before the push, because a running drain could print the record and call Done at once.
  st_->pending.Add(1);
  if (!st_->queue.Push(rec, st_->closing)) return;
  corekit::Error err = DefaultWorkers()->PostTaskFunc(key_, [st = st_] {
    st->queue.Drain([&](const LogRecord& r) {
      std::string line;
      {
        // Held only while formatting, so a slow output does not block SetMsgFormat.
        std::lock_guard lock(st->formatMu);
        line = FormatLogRecord(st->format, &r);
      }
      WriteStdout(line);
      st->pending.Done();
    });
  });
  if (err) st_->queue.Unschedule();
}

void LoggerConsoleWriter::Close() {
  st_->closing.store(true);
  if (st_->pending.Count() > 0) st_->pending.WaitFor(kDrainWait);
}

}  // namespace utils
