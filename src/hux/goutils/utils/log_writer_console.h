// LoggerConsoleWriter: a log writer that prints lines to standard output.
// LogWrite formats on the logger's writer thread and posts the output to
// the process default executor (DefaultWorkers) keyed by the writer, so one
// console writer's lines keep their order. Thread-safe.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "hux/goutils/utils/logger.h"
#include "hux/goutils/utils/wait_counter.h"

namespace utils {

class LoggerConsoleWriter : public ILogWriter {
 public:
  // Format "[%d %t] [%L] %M (%s)\r\n", level 0, no filter.
  LoggerConsoleWriter();

  LoggerConsoleWriter& SetMsgFormat(std::string_view format);
  LoggerConsoleWriter& SetLvlFilter(LogLevel lvl, LogOp op);
  void LogWrite(const LogRecordPtr& rec) override;
  // Waits up to 2 s for the lines already posted.
  void Close() override;

 private:
  mutable std::mutex formatMu_;
  std::string format;  // guarded by formatMu_
  std::atomic<LogLevel> logLvl{0};
  std::atomic<LogOp> logLvlOp{0};
  const uint64_t key_;  // this writer's key on the executor
  // Lines posted and not yet printed; shared with the tasks, which may
  // outlive the writer after a Close that gave up waiting.
  const std::shared_ptr<WaitWithTimeout> pending = NewWaitWithTimeout();
};

std::shared_ptr<LoggerConsoleWriter> NewLoggerConsoleWriter();

}  // namespace utils
