// RedisView: what the account plugin holds of its Redis client: the
// operator for plain commands and the client itself for the session
// scripts, which change the session set and the session record of an
// account in one step so that plugin instances sharing the server never
// both admit a session past the account's limit.
//
// Thread-safe: one view serves every caller.
#pragma once

#include <any>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "corekit/error.h"
#include "vek-plugs/sp/redis/redis_client.h"
#include "vek-plugs/sp/redis/redis_operator.h"

namespace authredis {

// A session whose record shows no ping for this many of its intervals
// counts as gone for every instance: the one that held it crashed.
inline constexpr int kStaleIntervals = 2;

// What the login script did.
struct LoginAdmit {
  int64_t setSize = 0;  // members before the login
  std::string popped;   // the member pushed out, "" for none
  bool added = false;   // the id was not yet a member
};

// What the ping script found.
struct PingAdmit {
  enum Kind { kMember = 1, kAddedFree = 2, kFull = 3, kAddedLimited = 4 };
  Kind kind = kMember;
  int64_t setSize = 0;  // kFull, kAddedLimited: members before the ping
  bool added = false;
};

class Scripts {
 public:
  // Runs a script by digest, loading it once per client and again after
  // the server lost it.
  std::pair<redis::Reply, corekit::Error> Eval(redis::RedisClient& clt, int which,
                                               const std::vector<std::string>& keysAndArgs, int nkeys);

 private:
  std::mutex mu;
  std::string sha[3];  // guarded by mu
};

struct RedisView {
  std::shared_ptr<redis::RedisOperator> op;
  std::shared_ptr<redis::RedisClient> clt;
  std::shared_ptr<Scripts> scripts;

  explicit operator bool() const { return op != nullptr; }

  // With maxOnline above 0 and the set full, drops its stale members
  // and, when it is still full, pops one; then adds the id and writes its
  // record, all at once.
  std::pair<LoginAdmit, corekit::Error> AdmitLogin(const std::string& setKey, const std::string& hashKey,
                                                   const std::string& sid, int64_t maxOnline,
                                                   const std::string& record) const;
  // A member stays; otherwise without limit (maxOnline 0) the id is
  // added, with one it is added only while the set holds fewer than the
  // limit. The record is written whenever the id is (or becomes) a member.
  std::pair<PingAdmit, corekit::Error> AdmitPing(const std::string& setKey, const std::string& hashKey,
                                                 const std::string& sid, int64_t maxOnline,
                                                 const std::string& record) const;
  // Drops the stale sessions of every account under the prefix, whoever
  // held them; answers how many.
  std::pair<int64_t, corekit::Error> SweepStale(const std::string& prefix) const;
};

// A view over the client of a reference from "instance.redisclt"; empty
// for anything else.
RedisView NewRedisView(const std::any& ref);

}  // namespace authredis
