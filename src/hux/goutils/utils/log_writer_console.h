// LoggerConsoleWriter: a log writer that prints lines to standard output.
// LogWrite queues the record; the printing runs on the process default
// executor (DefaultWorkers) keyed by the writer, one batch at a time, so
// one console writer's lines keep their order. Thread-safe.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "hux/goutils/utils/log_batch_queue.h"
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
  // Waits up to 2 s for the lines already queued.
  void Close() override;

 private:
  // Shared with the posted drains, which may outlive the writer after a
  // Close that gave up waiting.
  struct State {
    std::mutex formatMu;
    std::string format;  // guarded by formatMu
    LogBatchQueue queue{8192};
    WaitWithTimeout pending;  // queued lines not yet printed
    std::atomic<bool> closing{false};
  };

  std::atomic<LogLevel> logLvl{0};
  std::atomic<LogOp> logLvlOp{0};
  const uint64_t key_;  // this writer's key on the executor
  const std::shared_ptr<State> st_ = std::make_shared<State>();
};

std::shared_ptr<LoggerConsoleWriter> NewLoggerConsoleWriter();

}  // namespace utils
