#include "hux/plg/plgnet/request_rec.h"

#include "corekit/clip_text.h"
#include "corekit/clock.h"

namespace plgnet {

PlgCtrlHttpRequestRec::PlgCtrlHttpRequestRec(std::string path)
    : Id(path), Uri(std::move(path)), ReqMonitor(utils::NewMonitorSpeedNTimeRec()) {
  ReqMonitor->Id = Id;
}

bool PlgCtrlHttpRequestRec::Idle(TokenBucket::Clock::time_point now) const {
  std::shared_ptr<TokenBucket> bucket;
  {
    std::lock_guard lock(mu_);
    bucket = RateLimiter;
  }
  return !bucket || bucket->Full(now);
}

void PlgCtrlHttpRequestRec::SetRateLimiter(std::shared_ptr<TokenBucket> b) {
  std::lock_guard lock(mu_);
  RateLimiter = std::move(b);
}

PlgCtrlHttpRequestRec::LastReq PlgCtrlHttpRequestRec::Last() const {
  std::lock_guard lock(mu_);
  return last_;
}

bool PlgCtrlHttpRequestRec::OnRequest(httpserver::ResponseWriter& w, httpserver::Request& r,
                                      TokenBucket::Clock::time_point now) {
  ReqMonitor->Delta(1);
  std::shared_ptr<TokenBucket> bucket;
  {
    std::lock_guard lock(mu_);
    bucket = RateLimiter;
  }
  if (bucket && !bucket->Allow(now)) {
    httpserver::WriteError(w, "接口访问过于频繁", 503);
    BlockN.fetch_add(1);
    return false;
  }
  // Heads may be up to the server's 1 MiB: a record keeps a few KiB of one.
  LastReq rec{corekit::Now().Local(), corekit::ClipText(HeaderLines(r.Header)), r.RemoteAddr};
  std::lock_guard lock(mu_);
  last_ = std::move(rec);
  return true;
}

PlgCtrlHttpRequestRecPtr RequestRecTable::CheckGet(const std::string& path, TokenBucket::Clock::time_point now) {
  std::lock_guard lock(mu_);
  if (auto it = recs_.find(path); it != recs_.end()) {
    used_.splice(used_.begin(), used_, it->second.used);
    return it->second.rec;
  }
  if (recs_.size() >= max_ && !evictOne(now)) {
    if (!overflow_) overflow_ = newRec(kOverflowPath);
    return overflow_;
  }
  auto rec = newRec(path);
  used_.push_front(path);
  recs_.emplace(path, Entry{rec, used_.begin()});
  return rec;
}

PlgCtrlHttpRequestRecPtr RequestRecTable::newRec(const std::string& path) {
  auto rec = std::make_shared<PlgCtrlHttpRequestRec>(path);
  rec->SetRateLimiter(NewBucketFromRateText(ratePer_));
  utils::DefaultMonitorCenter()->AddMonitor(rec->ReqMonitor);
  return rec;
}

bool RequestRecTable::evictOne(TokenBucket::Clock::time_point now) {
  if (used_.empty()) return false;
  auto it = recs_.find(used_.back());
  if (!it->second.rec->Idle(now)) return false;
  utils::DefaultMonitorCenter()->RemoveMonitorRec(std::any(corekit::ObjectPtr(it->second.rec->ReqMonitor)));
  recs_.erase(it);
  used_.pop_back();
  return true;
}

void RequestRecTable::ConfigRatePer(const std::string& text) {
  std::lock_guard lock(mu_);
  ratePer_ = text;
  for (auto& [path, e] : recs_) e.rec->SetRateLimiter(NewBucketFromRateText(text));
  if (overflow_) overflow_->SetRateLimiter(NewBucketFromRateText(text));
}

std::string RequestRecTable::RatePer() const {
  std::lock_guard lock(mu_);
  return ratePer_;
}

std::vector<PlgCtrlHttpRequestRecPtr> RequestRecTable::Snapshot() const {
  std::lock_guard lock(mu_);
  std::vector<PlgCtrlHttpRequestRecPtr> out;
  out.reserve(recs_.size() + 1);
  for (const auto& [path, e] : recs_) out.push_back(e.rec);
  if (overflow_) out.push_back(overflow_);
  return out;
}

void RequestRecTable::ReleaseMonitors() {
  for (const auto& rec : Snapshot()) {
    utils::DefaultMonitorCenter()->RemoveMonitorRec(std::any(corekit::ObjectPtr(rec->ReqMonitor)));
  }
}

size_t RequestRecTable::Size() const {
  std::lock_guard lock(mu_);
  return recs_.size();
}

}  // namespace plgnet
