#include "hux/plg/plgnet/rate_text.h"

#include <algorithm>
#include <charconv>

#include "corekit/format.h"

namespace plgnet {

TokenBucket::TokenBucket(double rate, int64_t burst)
    : rate_(rate), burst_(static_cast<double>(std::max<int64_t>(burst, 0))), tokens_(burst_), last_(Clock::now()) {}

void TokenBucket::refill(Clock::time_point now) {
  if (now > last_) {
    tokens_ = std::min(burst_, tokens_ + std::chrono::duration<double>(now - last_).count() * rate_);
    last_ = now;
  }
}

bool TokenBucket::Full(Clock::time_point now) {
  std::lock_guard lock(mu_);
  refill(now);
  return tokens_ >= burst_;
}

bool TokenBucket::Allow(Clock::time_point now) {
  std::lock_guard lock(mu_);
  refill(now);
  if (tokens_ < 1) return false;
  tokens_ -= 1;
  return true;
}

static bool parseInt(std::string_view s, int64_t* v) {
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), *v);
  return ec == std::errc() && p == s.data() + s.size() && !s.empty();
}

std::pair<RateText, corekit::Error> ParseRateText(std::string_view text) {
  size_t slash = text.find('/');
  RateText r;
  if (slash == std::string_view::npos || !parseInt(text.substr(0, slash), &r.N) ||
      !parseInt(text.substr(slash + 1), &r.B)) {
    return {RateText(), corekit::Errorf("限流配置\"%s\"无效: 应为\"每秒次数/最多累积次数\", 如\"100/10\", \"0/0\"不限流", text)};
  }
  if (r.N < 0) return {RateText(), corekit::Errorf("限流配置\"%s\"无效: 每秒次数不能为负", text)};
  if (r.N > 0 && r.B < 1) {
    return {RateText(), corekit::Errorf("限流配置\"%s\"无效: 最多累积次数至少为1, 否则拒绝所有请求", text)};
  }
  return {r, corekit::Error()};
}

std::shared_ptr<TokenBucket> NewBucketFromRateText(std::string_view text) {
  auto [r, err] = ParseRateText(text);
  if (err || r.N == 0) return nullptr;
  return std::make_shared<TokenBucket>(static_cast<double>(r.N), r.B);
}

}  // namespace plgnet
