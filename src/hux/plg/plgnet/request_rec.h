// Per-path request records of the control plugin: each URL path that
// reaches the router is counted, limited by its own bucket ("ratelimit-per")
// and remembers the head, sender and time of its last admitted request.
// The table is bounded: outside input must not grow it without end.
// Thread-safe.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "corekit/object.h"
#include "corekit/time.h"
#include "hux/goutils/utils/rate_monitor.h"
#include "hux/plg/plgnet/rate_text.h"
#include "hux/plg/plgnet/trace_mask.h"
#include "platform/httpserver/handler.h"

namespace plgnet {

class PlgCtrlHttpRequestRec : public corekit::Object {
 public:
  explicit PlgCtrlHttpRequestRec(std::string path);

  std::atomic<int32_t> BlockN{0};
  const std::string Id;
  const std::string Uri;
  std::shared_ptr<utils::MonitorSpeedNTimeRec> ReqMonitor;

  // Counts the request; false after answering 503 "接口访问过于频繁".
  bool OnRequest(httpserver::ResponseWriter& w, httpserver::Request& r);

  void SetRateLimiter(std::shared_ptr<TokenBucket> b);
  struct LastReq {
    corekit::Time LastReqT;
    std::string ReqHead;
    std::string FromAddr;
  };
  LastReq Last() const;

 private:
  mutable std::mutex mu_;
  LastReq last_;                              // guarded by mu_
  std::shared_ptr<TokenBucket> RateLimiter;   // guarded by mu_
};

using PlgCtrlHttpRequestRecPtr = std::shared_ptr<PlgCtrlHttpRequestRec>;

// path -> record, at most MaxRecs records. A new path beyond the bound
// takes the place of the record idle the longest.
class RequestRecTable {
 public:
  static constexpr size_t kMaxRecs = 4096;
  explicit RequestRecTable(size_t maxRecs = kMaxRecs) : max_(maxRecs) {}

  // The record of the path, made with a bucket from the rate text.
  PlgCtrlHttpRequestRecPtr CheckGet(const std::string& path);
  // A new bucket for every record from the text (none for N = 0); records
  // made later use the text too.
  void ConfigRatePer(const std::string& text);
  std::string RatePer() const;
  std::vector<PlgCtrlHttpRequestRecPtr> Snapshot() const;
  // Removes every record's rate monitor from the monitor centre.
  void ReleaseMonitors();
  size_t Size() const;

 private:
  void evictOne();  // REQUIRES: mu_ held

  const size_t max_;
  mutable std::mutex mu_;
  std::unordered_map<std::string, PlgCtrlHttpRequestRecPtr> recs_;  // guarded by mu_
  std::string ratePer_;                                              // guarded by mu_
};

}  // namespace plgnet
