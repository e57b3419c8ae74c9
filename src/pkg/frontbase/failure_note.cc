#include "pkg/frontbase/failure_note.h"

#include "corekit/time_text.h"

namespace frontbase {
namespace {

constexpr auto kQuiet = std::chrono::minutes(1);

}  // namespace

bool FailureNote::Note(const std::string& cause, const std::string& text) {
  const corekit::SteadyTime now = corekit::SteadyNow();
  std::lock_guard lock(mu);
  last = "[" + corekit::NowString() + "]" + text;
  auto [it, fresh] = logged.try_emplace(cause, now);
  if (!fresh && now - it->second < kQuiet) return false;
  it->second = now;
  return true;
}

std::string FailureNote::Last() const {
  std::lock_guard lock(mu);
  return last;
}

}  // namespace frontbase
