// Rate texts "N/B" and the token buckets made from them: N tokens a second,
// at most B held, full at the start; a request takes one token or is
// refused at once. Thread-safe.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string_view>
#include <utility>

#include "corekit/error.h"

namespace plgnet {

class TokenBucket {
 public:
  using Clock = std::chrono::steady_clock;
  TokenBucket(double rate, int64_t burst);
  // Takes one token at the given moment; false when less than one is left.
  bool Allow(Clock::time_point now = Clock::now());
  // Whether it holds all B tokens at that moment: a new bucket would be
  // the same.
  bool Full(Clock::time_point now = Clock::now());

 private:
  std::mutex mu_;
  const double rate_;
  const double burst_;
  void refill(Clock::time_point now);  // REQUIRES: mu_ held

  double tokens_;         // guarded by mu_
  Clock::time_point last_;  // guarded by mu_
};

struct RateText {
  int64_t N = 0;
  int64_t B = 0;
};
// "N/B": two decimal integers, N >= 0 (0: no limit) and, when N > 0,
// B >= 1. Anything else is refused with the reason, since a bucket made
// from it would refuse every request for good.
std::pair<RateText, corekit::Error> ParseRateText(std::string_view text);
// None when N is 0 or the text is refused.
std::shared_ptr<TokenBucket> NewBucketFromRateText(std::string_view text);

}  // namespace plgnet
