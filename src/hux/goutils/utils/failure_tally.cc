/*
 * Keeps a total, the latest text and one record per cause, all under one mutex. Due updates them
 * and decides whether the cause may be logged; Note builds on it and writes the line after the
 * lock is released.
 */
#include "hux/goutils/utils/failure_tally.h"

#include <utility>

#include "corekit/time_text.h"
#include "hux/goutils/utils/logger.h"

namespace utils {
namespace {

constexpr auto kQuiet = std::chrono::minutes(1);
// Causes are texts from peers; beyond this many, the quiet ones are forgotten.
constexpr size_t kMaxCauses = 64;

}  // namespace

FailureTally::FailureTally(std::string logType, std::string who) : logType(std::move(logType)), who(std::move(who)) {}

void FailureTally::Note(const std::string& cause, const std::string& text, int64_t n) {
  if (const int64_t times = Due(cause, text, n); times > 0) {
    AppLogger().ErrTypef(logType, "[%s]%s(次数:%d)", who, text, times);
  }
}

int64_t FailureTally::Due(const std::string& cause, const std::string& text, int64_t n) {
  const corekit::SteadyTime now = corekit::SteadyNow();
  std::lock_guard lock(mu);
  count += n;
  last = "[" + corekit::NowString() + "]" + text;
  // Only a new cause triggers the clean-up, so a known one never loses its own pending count here.
  if (causes.size() >= kMaxCauses && !causes.contains(cause)) {
    std::erase_if(causes, [&](const auto& e) { return now - e.second.logged >= kQuiet; });
  }
  auto [it, fresh] = causes.try_emplace(cause, Cause{now, 0});
  it->second.unlogged += n;
  // A fresh entry carries the current time and would look recently logged, so it skips this test
  // and is let through at once.
  if (!fresh && now - it->second.logged < kQuiet) return 0;
  it->second.logged = now;
  return std::exchange(it->second.unlogged, 0);
}

int64_t FailureTally::Count() const {
  std::lock_guard lock(mu);
  return count;
}

std::string FailureTally::Last() const {
  std::lock_guard lock(mu);
  return last;
}

}  // namespace utils
