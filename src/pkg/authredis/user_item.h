// VrsAuthUserItem: one account as this process knows it: the record the
// account list stored in Redis ("info" of the account hash), refreshed at
// most every 30 s, plus what logins and pings of this process saw.
//
// Thread-safe: lk guards every field but User and Online; the record
// refresh holds it for writing while it reads Redis.
#pragma once

#include <atomic>
#include <cstdint>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "corekit/time.h"
#include "hux/MyProj/wrapper/super_value.h"

namespace authredis {

// Account states.
inline constexpr int8_t kStateInactive = 0;
inline constexpr int8_t kStateInUse = 1;
inline constexpr int8_t kStateSuspended = 2;

inline bool StateKnown(int8_t state) { return state >= kStateInactive && state <= kStateSuspended; }

// Equal texts, in a time that depends only on their lengths: passwords
// and application secrets.
bool SameSecret(std::string_view a, std::string_view b);

// The fields an account record sets; copied out whole by readers.
struct AccountRecord {
  std::string Id;
  std::string Pass;
  corekit::Time StartTime;
  corekit::Time Exp;  // zero: never expires
  std::string DeviceID;
  std::string DeviceType;
  std::vector<std::string> Servicelst;  // empty: every service
  std::string OwnerUserID;
  int64_t TraceFlag = 0;
  int8_t ActiveType = 1;
  int8_t BindType = 1;
  std::string AppKey;
  std::string AppSecret;
  std::string AppAttr;
  std::string DuraRaw;
  corekit::Duration Dura = 0;
  int8_t State = kStateInactive;
  int64_t MaxOnline = 0;
  std::string Attr;

  bool IsExpired() const;
  // (allowed, refusal text).
  std::pair<bool, std::string> CheckCanAccess(const std::string& pass, const std::string& service) const;
  void SetDura(const std::string& text);
};

struct SDKBindResult {
  bool match = false;
  bool bound = false;  // newly bound
  int code = 9;
};

class VrsAuthUserItem {
 public:
  explicit VrsAuthUserItem(std::string user) : User(std::move(user)) {}
  VrsAuthUserItem(const VrsAuthUserItem&) = delete;
  VrsAuthUserItem& operator=(const VrsAuthUserItem&) = delete;

  // Applies a parsed record. REQUIRES: lk held for writing.
  void ReloadData(const wrapper::SuperValue& rec);
  AccountRecord Record() const;
  bool IsExpired() const;
  std::pair<bool, std::string> CheckCanAccess(const std::string& pass, const std::string& service) const;
  SDKBindResult TrySDKBind(const std::string& appKey, const std::string& appSecret, const std::string& deviceId,
                           const std::string& deviceType);

  const std::string User;
  std::atomic<int32_t> Online{0};

  mutable std::shared_mutex lk;
  AccountRecord rec;                   // guarded by lk
  std::string RedisUserKey;            // guarded by lk
  std::string RedisUserSessionLstKey;  // guarded by lk
  corekit::Time ReloadT;               // guarded by lk
  std::string Reason;                  // guarded by lk
  std::string FromIp;                  // guarded by lk
  std::string UserAgent;               // guarded by lk
  std::string LoginData;               // guarded by lk
  corekit::Time LoginT;                // guarded by lk
  std::string Data;                    // guarded by lk
  corekit::Time LastDataT;             // guarded by lk
  int64_t LoginTimes = 0;              // guarded by lk
};

}  // namespace authredis
