#include "hux/goutils/utils/logger.h"

#include <atomic>
#include <mutex>
#include <vector>

#include "hux/goutils/utils/logger_default.h"

namespace utils {
namespace {

// Every logger ever installed is kept until the process ends, so that the
// reference AppLogger() hands out never dangles and a log call costs one
// atomic load. Never destroyed: threads may log while the process exits.
struct LoggerSlot {
  std::mutex mu;
  std::vector<std::shared_ptr<ILogger>> installed;  // guarded by mu
  std::atomic<ILogger*> current{nullptr};
};

LoggerSlot& Slot() {
  static LoggerSlot* slot = [] {
    auto* s = new LoggerSlot;
    s->installed.push_back(std::make_shared<DefaultLogger>());
    s->current.store(s->installed.back().get());
    return s;
  }();
  return *slot;
}

}  // namespace

ILogger& AppLogger() { return *Slot().current.load(std::memory_order_acquire); }

void SetLogger(std::shared_ptr<ILogger> logger) {
  if (!logger) return;
  LoggerSlot& s = Slot();
  std::lock_guard lock(s.mu);
  s.installed.push_back(std::move(logger));
  s.current.store(s.installed.back().get(), std::memory_order_release);
}

}  // namespace utils
