#include "hux/goutils/hnet/redial_policy.h"

#include <algorithm>
#include <utility>

#include "corekit/random.h"

namespace hnet {

RedialPolicy::RedialPolicy(std::string logType, std::string who, RedialOptions o)
    : opts_(o), tally_(std::move(logType), std::move(who)) {}

void RedialPolicy::Connected() {
  std::lock_guard lock(mu_);
  up_ = true;
  since_ = corekit::SteadyNow();
}

corekit::Duration RedialPolicy::Failed(const std::string& cause, const std::string& text) {
  tally_.Note(cause, text);
  return Next();
}

corekit::Duration RedialPolicy::Next() {
  std::lock_guard lock(mu_);
  if (std::exchange(up_, false) && corekit::SteadyNow() - since_ >= std::chrono::nanoseconds(opts_.Settled)) {
    streak_ = 0;
  }
  streak_++;
  corekit::Duration step = std::max<corekit::Duration>(opts_.First, 1);
  for (int64_t i = 1; i < streak_ && step < opts_.Max; i++) step *= 2;
  step = std::min(step, std::max(opts_.Max, opts_.First));
  return step - corekit::RandIntn(step / 2 + 1);
}

int64_t RedialPolicy::Streak() const {
  std::lock_guard lock(mu_);
  return streak_;
}

}  // namespace hnet
