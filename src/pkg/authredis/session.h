// VrsAuthSession: one login session and its record text, stored in the
// account hash under the session id.
//
// Thread-safe: mu guards the fields after creation, and a ping holds it
// for its whole run so that pings of one session never interleave.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "corekit/time.h"

namespace authredis {

inline constexpr corekit::Duration kDefaultPingInterval = 60 * corekit::Second;
inline constexpr corekit::Duration kMinPingInterval = 10 * corekit::Second;

class VrsAuthSession {
 public:
  // counter counts the session objects alive; it may be null.
  VrsAuthSession(std::string id, std::shared_ptr<std::atomic<int32_t>> counter);
  ~VrsAuthSession();
  VrsAuthSession(const VrsAuthSession&) = delete;
  VrsAuthSession& operator=(const VrsAuthSession&) = delete;

  // "starttime=%d&fromip=%s&lasttime=%d&pinginterval=%d&reqservice=%s&useragent=%s&logindata=%s&data=%s",
  // every text escaped (the address minimally: "&", "=", "%", "+", "?" and
  // control characters), so no text reaches into another field.
  // REQUIRES: mu held, or the session not yet shared.
  std::string Encode() const;
  // Applies a record text; one without entries changes nothing.
  // REQUIRES: as Encode.
  void Decode(std::string_view text);
  // Below 10 s counts as 60 s.
  void SetPingInterval(corekit::Duration d);
  // Whether the last ping is more than the ping interval ago.
  bool PingOverdue(const corekit::Time& now) const;

  const std::string SessionId;
  std::atomic<int64_t> RecvBytes{0};
  std::atomic<int64_t> SendBytes{0};

  mutable std::mutex mu;
  std::string ClientId;                                   // guarded by mu
  std::string Pass;                                       // guarded by mu
  std::string ReqService;                                 // guarded by mu
  std::string FromIp;                                     // guarded by mu
  std::string UserAgent;                                  // guarded by mu
  std::string LoginData;                                  // guarded by mu
  std::string Data;                                       // guarded by mu
  corekit::Time StartTime;                                // guarded by mu
  corekit::Time LastTime;                                 // guarded by mu
  corekit::Duration pingInterval = kDefaultPingInterval;  // guarded by mu

 private:
  const std::shared_ptr<std::atomic<int32_t>> counter_;
};

using SessionPtr = std::shared_ptr<VrsAuthSession>;

// Whether a time is set: after the Unix epoch.
bool TimeSet(const corekit::Time& t);

}  // namespace authredis
