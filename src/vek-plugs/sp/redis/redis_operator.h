// RedisOperator: key, hash, set and list commands and two Lua scripts over
// one shared Redis client. Commands carry a 1 s deadline except Ping,
// LPop, RPop and LRem, which have the client's command timeout. The
// operator does not own the client: Close and FinalRedisOpera only forget
// it.
//
// Thread-safe: one operator serves many callers at once.
#pragma once

#include <any>
#include <atomic>
#include <cstdint>
#include <memory>
#include <shared_mutex>
#include <string>
#include <utility>
#include <vector>

#include "corekit/args.h"
#include "corekit/error.h"
#include "corekit/time.h"
#include "vek-plugs/sp/redis/redis_client.h"

namespace redis {

// "尚未创建连接": the operator has no client.
extern const corekit::Error& ErrNoClient;

class RedisOperator {
 public:
  explicit RedisOperator(std::shared_ptr<RedisClient> clt) : clt(std::move(clt)) {}

  corekit::Error Ping();
  // The expiry applies when positive.
  corekit::Error SetKeyValue(const std::string& key, const std::string& value, corekit::Duration expiry);
  corekit::Error Del(const std::vector<std::string>& keys);
  // Empty on any failure.
  std::vector<std::string> GetKeys(const std::string& pattern);
  // "" for a missing key, def on any other failure.
  std::string StringByName(const std::string& key, const std::string& def);
  // A missing field fails with ErrNil.
  std::pair<std::string, corekit::Error> HStringByName(const std::string& key, const std::string& field);
  // A value that is not a decimal integer gives 0 and no error.
  std::pair<int64_t, corekit::Error> HIntByName(const std::string& key, const std::string& field);
  // Members of any kind are written as their text.
  std::pair<int64_t, corekit::Error> SAdd(const std::string& key, const corekit::Args& members);
  std::pair<int64_t, corekit::Error> SDel(const std::string& key, const corekit::Args& members);
  std::pair<bool, corekit::Error> SIsMember(const std::string& key, const std::any& member);
  std::pair<int64_t, corekit::Error> SLen(const std::string& key);
  std::pair<std::vector<std::string>, corekit::Error> GetSetMemberList(const std::string& key);
  std::pair<std::string, corekit::Error> SPop(const std::string& key);
  std::pair<int64_t, corekit::Error> HIncrby(const std::string& key, const std::string& field, int64_t incr);
  std::pair<int64_t, corekit::Error> HSet(const std::string& key, const std::string& field, const std::string& value);
  std::pair<bool, corekit::Error> SetNX(const std::string& key, const std::string& value, corekit::Duration expiry);
  std::pair<int64_t, corekit::Error> HDel(const std::string& key, const std::string& field);
  // Only a text value can match.
  std::pair<bool, corekit::Error> LIsMember(const std::string& key, const std::any& value);
  std::pair<int64_t, corekit::Error> LLen(const std::string& key);
  std::pair<int64_t, corekit::Error> LPush(const std::string& key, const std::string& value);
  std::pair<int64_t, corekit::Error> RPush(const std::string& key, const std::string& value);
  std::pair<std::string, corekit::Error> LPop(const std::string& key);
  std::pair<std::string, corekit::Error> RPop(const std::string& key);
  // Removes every occurrence.
  std::pair<int64_t, corekit::Error> LRem(const std::string& key, const std::string& value);

  // Sets key to value with the expiry (whole seconds) when it is missing,
  // empty or holds expected.
  std::pair<bool, corekit::Error> SetIfOrNil(const std::string& key, const std::string& expected,
                                             const std::string& value, corekit::Duration expiry);
  // Adds incr to the field unless the sum would pass limit: the new value,
  // or 0 when refused.
  std::pair<int64_t, corekit::Error> HIncrbyIf(const std::string& key, const std::string& field, int64_t incr,
                                               int64_t limit);
  // The cached digest of the SetIfOrNil script, "" until loaded.
  std::string GetSetIfOrNilEvalSha();

  // The last failure of SetKeyValue, Del, GetKeys or StringByName.
  std::string LastErr();
  // Forgets the client without closing it.
  void Close();

 private:
  std::shared_ptr<RedisClient> client();
  // Runs a command on the client; deadline 1 s after the call when timed,
  // else the client's command timeout.
  std::pair<Reply, corekit::Error> do_(const std::vector<std::string>& argv, bool timed);
  std::pair<int64_t, corekit::Error> doInt(const std::vector<std::string>& argv, bool timed);
  std::pair<std::string, corekit::Error> doText(const std::vector<std::string>& argv, bool timed);
  void setLastErr(const char* what, const corekit::Error& err);
  corekit::Error checkSetIf();

  std::shared_mutex lk;
  std::atomic<int32_t> busyflag{0};
  std::shared_ptr<RedisClient> clt;  // guarded by lk
  std::string lastErr;               // guarded by lk
  std::string hincrbyIfSha;          // guarded by lk
  std::string setIfSha;              // guarded by lk
};

// An operator on the client of a reference from "instance.redisclt", or
// null for anything else. The reference stays with the caller.
std::shared_ptr<RedisOperator> NewRedisOperatorByObjectInnerRef(const std::any& ref);
// Makes the operator forget its client; null is ignored.
void FinalRedisOpera(const std::shared_ptr<RedisOperator>& op);

}  // namespace redis
