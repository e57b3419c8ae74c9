// The records of the lending pool "utils.objstorage": an object that can
// be lent (usually an account with its data), a session holding a loan,
// and an HTTP get request in progress.
//
// An object's loan fields are guarded by its lk; a session's fields by
// its own mutex, since status pages read sessions while pings renew them.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>

#include "corekit/time.h"
#include "hux/MyProj/wrapper/super_value.h"
#include "hux/goutils/utils/ring_strlist.h"

namespace plgutils {

class ObjStorageSession {
 public:
  // Raises counter by one; the destructor lowers it.
  ObjStorageSession(std::string id, std::shared_ptr<std::atomic<int32_t>> counter);
  ~ObjStorageSession();
  ObjStorageSession(const ObjStorageSession&) = delete;
  ObjStorageSession& operator=(const ObjStorageSession&) = delete;

  struct Fields {
    std::string ObjectID, RequestData, PingData, Match, RequestUser;
    corekit::Time StartTime, LastTime;
  };
  Fields Get() const;
  void Set(Fields f);
  std::string ObjectID() const;
  void SetObjectID(std::string id);
  corekit::Time LastTime() const;
  void Touch(const corekit::Time& t);
  void SetPingData(std::string data);

  const std::string SessionId;

 private:
  const std::shared_ptr<std::atomic<int32_t>> counter_;
  mutable std::mutex mu_;
  Fields f_;  // guarded by mu_
};

using ObjStorageSessionPtr = std::shared_ptr<ObjStorageSession>;

class ObjStoragePojo {
 public:
  explicit ObjStoragePojo(std::string id) : Id(std::move(id)) {}

  // Refills the record from a list entry under lk; loans, counters, times
  // and the ring stay.
  void ReloadData(const wrapper::SuperValue& entry);
  // BlockT while it is not earlier than now, else the zero time.
  corekit::Time GetBlockT() const;
  // A copy of Data, or none.
  wrapper::SuperValue GetObjectData() const;

  mutable std::shared_mutex lk;
  const std::string Id;
  int64_t Num = 0;              // guarded by lk; 0 no limit, < 0 never lent
  int64_t UsageNum = 0;         // guarded by lk; SessionMap's size
  std::string MatchPartial;     // guarded by lk
  wrapper::SuperValue Data;     // guarded by lk
  std::string DataStr;          // guarded by lk
  std::map<std::string, ObjStorageSessionPtr> SessionMap;  // guarded by lk
  std::string RequestData;      // guarded by lk
  std::string ReleaseReason;    // guarded by lk
  corekit::Time BlockT;         // guarded by lk
  corekit::Time ObjectGetT;     // guarded by lk
  int64_t ObjectGetTimes = 0;   // guarded by lk
  utils::RingStrlist RequestUserlst{20};
  int8_t State = 0;             // guarded by lk; 1 lendable
  int8_t loadflag = 0;          // guarded by lk
};

using ObjStoragePojoPtr = std::shared_ptr<ObjStoragePojo>;

// One HTTP get request in progress.
class debugstepsession {
 public:
  debugstepsession(std::string id, corekit::Time start) : id(std::move(id)), startt(start) {}
  void SetStep(std::string step);
  std::string Step() const;
  void SetRequest(std::string text);
  std::string Request() const;

  const std::string id;
  const corekit::Time startt;

 private:
  mutable std::mutex mu_;
  std::string requeststr;  // guarded by mu_
  std::string debugstep;   // guarded by mu_
};

using debugstepsessionPtr = std::shared_ptr<debugstepsession>;

}  // namespace plgutils
