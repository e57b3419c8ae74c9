// RedisInner: the settings of one Redis server, its command client made
// when first needed, the key, hash, set and list commands as single calls,
// a hash increment bounded by a limit (a server-side script called by
// digest), pattern subscriptions, and status texts that mask the password.
//
// Thread-safe. The owner reconfigures and replaces the client from its
// configuration thread while other threads run commands: a command holds
// the client it started with, so one caught by a replacement finishes, or
// fails with the client's error.
#pragma once

#include <any>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "corekit/error.h"
#include "corekit/time.h"
#include "hux/MyProj/wrapper/super_value.h"
#include "vek-plugs/sp/redis/pattern_subscription.h"
#include "vek-plugs/sp/redis/redis_client.h"

namespace wredis {

// The client settings; a pool size or time-out of 0 leaves the client's
// own default.
struct RedisOpt {
  std::string addr;
  std::string user;
  std::string pass;
  int64_t poolSize = 0;
  corekit::Duration readTimeout = 0;
  corekit::Duration writeTimeout = 0;
};

class RedisInner {
 public:
  using ClientPtr = std::shared_ptr<redis::RedisClient>;
  using SubscriptionPtr = std::shared_ptr<redis::PatternSubscription>;

  RedisInner() = default;
  ~RedisInner() { Close(); }
  RedisInner(const RedisInner&) = delete;
  RedisInner& operator=(const RedisInner&) = delete;

  // "addr", "pool-size", "user", "pass", "readtimeout-ms",
  // "writetimeout-ms"; true when a setting changed. Never touches the client.
  bool ReloadConf(const wrapper::SuperValue& conf);
  bool Config(const std::string& addr, const std::string& user, const std::string& pass);

  // Creates the client when there is none and an address is set.
  ClientPtr CheckGetClt();
  void CheckInit() { (void)CheckGetClt(); }
  // Replaces the client; a caller that finds another one at it waits 1 ms
  // and leaves.
  void CheckNewClt();
  void Close();
  void RequestDis(const std::string& reason);
  ClientPtr Client() const;

  corekit::Error Ping();
  // Subscribed to the patterns, not yet running; none without a client.
  SubscriptionPtr NewPSubscribe(const std::vector<std::string>& patterns);

  std::string RedisAddr() const;
  std::string ConnString() const;
  std::string StatusString() const;
  std::string LastErr() const;
  std::optional<RedisOpt> Settings() const;

  // Create the client on demand.
  corekit::Error SetKeyValue(const std::string& key, const std::string& value, corekit::Duration expiry);
  std::vector<std::string> GetKeys(const std::string& pattern);
  std::string StringByName(const std::string& key, const std::string& def);

  // Use the client there is.
  std::pair<std::string, corekit::Error> HStringByName(const std::string& key, const std::string& field);
  std::pair<int64_t, corekit::Error> HIntByName(const std::string& key, const std::string& field);
  std::pair<int64_t, corekit::Error> HSet(const std::string& key, const std::string& field, const std::string& value);
  std::pair<int64_t, corekit::Error> HDel(const std::string& key, const std::string& field);
  std::pair<int64_t, corekit::Error> HIncrby(const std::string& key, const std::string& field, int64_t incr);
  // The field's new value, or 0 when it would pass the limit (absent
  // fields take the increment whatever the limit).
  std::pair<int64_t, corekit::Error> HIncrbyIf(const std::string& key, const std::string& field, int64_t incr,
                                               int64_t limit);
  std::pair<int64_t, corekit::Error> SAdd(const std::string& key, const std::vector<std::string>& members);
  std::pair<int64_t, corekit::Error> SDel(const std::string& key, const std::vector<std::string>& members);
  std::pair<bool, corekit::Error> SIsMember(const std::string& key, const std::string& member);
  std::pair<int64_t, corekit::Error> SLen(const std::string& key);
  std::pair<std::vector<std::string>, corekit::Error> GetSetMemberList(const std::string& key);
  std::pair<std::string, corekit::Error> SPop(const std::string& key);
  std::pair<int64_t, corekit::Error> LLen(const std::string& key);
  std::pair<int64_t, corekit::Error> LPush(const std::string& key, const std::string& value);
  std::pair<int64_t, corekit::Error> RPush(const std::string& key, const std::string& value);
  std::pair<std::string, corekit::Error> LPop(const std::string& key);
  std::pair<std::string, corekit::Error> RPop(const std::string& key);
  std::pair<int64_t, corekit::Error> LRem(const std::string& key, const std::string& value);
  // Only a text value matches an element.
  std::pair<bool, corekit::Error> LIsMember(const std::string& key, const std::any& value);

 private:
  redis::RedisClient::Clock::time_point deadline() const;
  // ErrNoClient without a client.
  std::pair<redis::Reply, corekit::Error> run(const ClientPtr& c, const std::vector<std::string>& argv) const;
  std::pair<redis::Reply, corekit::Error> do_(const std::vector<std::string>& argv) const;
  std::pair<int64_t, corekit::Error> doInt(const std::vector<std::string>& argv) const;
  std::pair<std::string, corekit::Error> doText(const std::vector<std::string>& argv) const;
  void recordErr(const std::string& text);
  std::string hincrbySha();

  std::atomic<int32_t> busyflag{0};
  mutable std::mutex mu;
  ClientPtr clt;                   // guarded by mu
  std::optional<RedisOpt> redisOpt;  // guarded by mu
  std::string lastErr;             // guarded by mu
  std::string hincrbyIfSha;        // guarded by mu
};

// Escapes the glob characters of a channel name: the pattern matches that
// channel only.
std::string ExactPattern(const std::string& channel);

}  // namespace wredis
