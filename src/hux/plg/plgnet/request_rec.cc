#include "hux/plg/plgnet/request_rec.h"

#include "corekit/clock.h"

namespace plgnet {

PlgCtrlHttpRequestRec::PlgCtrlHttpRequestRec(std::string path)
    : Id(path), Uri(std::move(path)), ReqMonitor(utils::NewMonitorSpeedNTimeRec()) {
  ReqMonitor->Id = Id;
}

void PlgCtrlHttpRequestRec::SetRateLimiter(std::shared_ptr<TokenBucket> b) {
  std::lock_guard lock(mu_);
  RateLimiter = std::move(b);
}

PlgCtrlHttpRequestRec::LastReq PlgCtrlHttpRequestRec::Last() const {
  std::lock_guard lock(mu_);
  return last_;
}

bool PlgCtrlHttpRequestRec::OnRequest(httpserver::ResponseWriter& w, httpserver::Request& r) {
  ReqMonitor->Delta(1);
  std::shared_ptr<TokenBucket> bucket;
  {
    std::lock_guard lock(mu_);
    bucket = RateLimiter;
  }
  if (bucket && !bucket->Allow()) {
    httpserver::WriteError(w, "接口访问过于频繁", 503);
    BlockN.fetch_add(1);
    return false;
  }
  LastReq rec{corekit::Now().Local(), HeaderLines(r.Header), r.RemoteAddr};
  std::lock_guard lock(mu_);
  last_ = std::move(rec);
  return true;
}

PlgCtrlHttpRequestRecPtr RequestRecTable::CheckGet(const std::string& path) {
  std::lock_guard lock(mu_);
  if (auto it = recs_.find(path); it != recs_.end()) return it->second;
  if (recs_.size() >= max_) evictOne();
  auto rec = std::make_shared<PlgCtrlHttpRequestRec>(path);
  rec->SetRateLimiter(NewBucketFromRateText(ratePer_));
  utils::DefaultMonitorCenter()->AddMonitor(rec->ReqMonitor);
  recs_.emplace(path, rec);
  return rec;
}

void RequestRecTable::evictOne() {
  auto oldest = recs_.end();
  corekit::Time oldestT;
  for (auto it = recs_.begin(); it != recs_.end(); ++it) {
    corekit::Time t = it->second->Last().LastReqT;
    if (oldest == recs_.end() || t.Before(oldestT)) {
      oldest = it;
      oldestT = t;
    }
  }
  if (oldest == recs_.end()) return;
  utils::DefaultMonitorCenter()->RemoveMonitorRec(std::any(corekit::ObjectPtr(oldest->second->ReqMonitor)));
  recs_.erase(oldest);
}

void RequestRecTable::ConfigRatePer(const std::string& text) {
  std::lock_guard lock(mu_);
  ratePer_ = text;
  for (auto& [path, rec] : recs_) rec->SetRateLimiter(NewBucketFromRateText(text));
}

std::string RequestRecTable::RatePer() const {
  std::lock_guard lock(mu_);
  return ratePer_;
}

std::vector<PlgCtrlHttpRequestRecPtr> RequestRecTable::Snapshot() const {
  std::lock_guard lock(mu_);
  std::vector<PlgCtrlHttpRequestRecPtr> out;
  out.reserve(recs_.size());
  for (const auto& [path, rec] : recs_) out.push_back(rec);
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
