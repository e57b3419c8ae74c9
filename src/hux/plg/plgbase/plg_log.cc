#include "hux/plg/plgbase/plg_log.h"

#include <mutex>
#include <shared_mutex>

#include "corekit/immortal.h"

namespace plgbase {
namespace {

void DefaultOutput(const std::string& type, corekit::LogLevel level, const std::string& text) {
  corekit::LogOutputFunc(2, level, type, text);
}

struct OutputSlot {
  std::shared_mutex mu;
  PlgLogOutputFn fn = DefaultOutput;  // guarded by mu
};

OutputSlot& Slot() {
  static OutputSlot& slot = corekit::Immortal<OutputSlot>();
  return slot;
}

}  // namespace

PlgLogOutputFn ConfigPlgLogOutput(PlgLogOutputFn fn) {
  if (!fn) fn = DefaultOutput;
  std::unique_lock lock(Slot().mu);
  std::swap(fn, Slot().fn);
  return fn;
}

void LogTypeText(corekit::LogLevel level, const std::string& type, const std::string& text) {
  PlgLogOutputFn fn;
  {
    std::shared_lock lock(Slot().mu);
    fn = Slot().fn;
  }
  fn(type, level, text);
}

}  // namespace plgbase
