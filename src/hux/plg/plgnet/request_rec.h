// Per-path request records of the control plugin: each URL path that
// reaches the router is counted, limited by its own bucket ("ratelimit-per")
// and remembers the head, sender and time of its last admitted request.
// The table is bounded: outside input must not grow it without end.
// Thread-safe.
#pragma once

#include <atomic>
#include <cstdint>
#include <list>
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
  bool OnRequest(httpserver::ResponseWriter& w, httpserver::Request& r,
                 TokenBucket::Clock::time_point now = TokenBucket::Clock::now());

  void SetRateLimiter(std::shared_ptr<TokenBucket> b);
  // Whether its bucket (if any) is full: a new record would limit alike.
  bool Idle(TokenBucket::Clock::time_point now) const;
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
// takes the place of the record used the longest ago when that record's
// bucket is full again (dropping it changes no limit); while that one is
// still refilling, new paths share one overflow record ("*") and its
// bucket, so a flood of distinct paths never resets the limit of a path
// in use, "/sys/cmd" included. Each call costs O(1).
class RequestRecTable {
 public:
  static constexpr size_t kMaxRecs = 4096;
  static constexpr const char* kOverflowPath = "*";
  explicit RequestRecTable(size_t maxRecs = kMaxRecs) : max_(maxRecs) {}

  // The record of the path, made with a bucket from the rate text.
  PlgCtrlHttpRequestRecPtr CheckGet(const std::string& path,
                                    TokenBucket::Clock::time_point now = TokenBucket::Clock::now());
  // A new bucket for every record from the text (none for N = 0); records
  // made later use the text too.
  void ConfigRatePer(const std::string& text);
  std::string RatePer() const;
  std::vector<PlgCtrlHttpRequestRecPtr> Snapshot() const;
  // Removes every record's rate monitor from the monitor centre.
  void ReleaseMonitors();
  // Records of paths, the overflow record not counted.
  size_t Size() const;

 private:
  struct Entry {
    PlgCtrlHttpRequestRecPtr rec;
    std::list<std::string>::iterator used;  // its place in used_
  };
  PlgCtrlHttpRequestRecPtr newRec(const std::string& path);  // REQUIRES: mu_ held
  // false when the least recently used record still limits. REQUIRES: mu_ held
  bool evictOne(TokenBucket::Clock::time_point now);

  const size_t max_;
  mutable std::mutex mu_;
  std::unordered_map<std::string, Entry> recs_;  // guarded by mu_
  std::list<std::string> used_;                  // guarded by mu_: paths, most recently used first
  PlgCtrlHttpRequestRecPtr overflow_;            // guarded by mu_: made when first needed
  std::string ratePer_;                          // guarded by mu_
};

}  // namespace plgnet
