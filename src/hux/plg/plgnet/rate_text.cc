#include "hux/plg/plgnet/rate_text.h"

#include <algorithm>
#include <charconv>

namespace plgnet {

TokenBucket::TokenBucket(double rate, int64_t burst)
    : rate_(rate), burst_(static_cast<double>(std::max<int64_t>(burst, 0))), tokens_(burst_), last_(Clock::now()) {}

bool TokenBucket::Allow(Clock::time_point now) {
  std::lock_guard lock(mu_);
  if (now > last_) {
    tokens_ = std::min(burst_, tokens_ + std::chrono::duration<double>(now - last_).count() * rate_);
    last_ = now;
  }
  if (tokens_ < 1) return false;
  tokens_ -= 1;
  return true;
}

static int64_t parseInt(std::string_view s) {
  int64_t v = 0;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  return ec == std::errc() && p == s.data() + s.size() ? v : 0;
}

RateText ParseRateText(std::string_view text) {
  size_t slash = text.find('/');
  RateText r;
  r.N = parseInt(text.substr(0, slash));
  if (slash != std::string_view::npos) r.B = parseInt(text.substr(slash + 1));
  return r;
}

std::shared_ptr<TokenBucket> NewBucketFromRateText(std::string_view text) {
  RateText r = ParseRateText(text);
  if (r.N == 0) return nullptr;
  return std::make_shared<TokenBucket>(static_cast<double>(r.N), r.B);
}

}  // namespace plgnet
