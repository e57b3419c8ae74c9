// Test helpers of the account plugin: a plugin on a Redis server with its
// own key prefix and API prefix, and accounts written as the account-list
// load writes them. Header-only; for tests and benchmarks.
#pragma once

#include <memory>
#include <string>

#include "corekit/factory/factory.h"
#include "hux/MyProj/wrapper/super_value.h"
#include "hux/goutils/utils/cycle_list.h"
#include "pkg/authredis/auth_plg.h"
#include "pkg/authredis/register.h"
#include "vek-plugs/sp/redis/client_store.h"
#include "vek-plugs/sp/redis/redis_client.h"

namespace authredis::testing {

inline void RegisterOnce() {
  static const bool once = [] {
    redis::RegisterRedis();
    Register();
    return true;
  }();
  (void)once;
}

// A configured plugin; conf members are added to the Redis settings.
inline std::shared_ptr<VrsAuthRedisPlg> MakeAuthPlg(const std::string& id, const std::string& redisAddr,
                                                    const std::string& keyPrefix, const std::string& apiPrefix,
                                                    const std::string& extraMembers = "") {
  RegisterOnce();
  auto [obj, err] = factory::CreateInstance("corsauth.redis", corekit::MakeArgs(id));
  if (err) return nullptr;
  auto p = std::dynamic_pointer_cast<VrsAuthRedisPlg>(std::any_cast<corekit::ObjectPtr>(obj));
  std::string conf = R"({"redisConf":"addr=)" + redisAddr + R"(","redisKeyPrefix":")" + keyPrefix +
                     R"(","api-prefix":")" + apiPrefix + "\"";
  if (!extraMembers.empty()) conf += "," + extraMembers;
  conf += "}";
  auto [c, perr] = wrapper::NewSVFromBuf(conf);
  if (perr || !p) return nullptr;
  p->ReloadConf(c);
  return p;
}

// HSET of the account record under "info".
inline corekit::Error PutAccount(redis::RedisClient& clt, const std::string& keyPrefix, const std::string& user,
                                 const std::string& json) {
  return clt.Do({"HSET", keyPrefix + user, "info", json}).second;
}

// Every text of a message history.
inline std::string HistoryText(const utils::SyncCycleList& list) {
  std::string out;
  list.Range([&out](const corekit::Args& values) {
    for (const auto& v : values) {
      if (const auto* s = std::any_cast<std::string>(&v)) out += *s + "\n";
    }
    return true;
  });
  return out;
}

// The texts of the plugin's message page.
inline std::string MessagesText(VrsAuthRedisPlg& p) {
  const auto history = p.DoStatusRequestRequest(corekit::MakeArgs(std::string("type=98")));
  const auto list = std::any_cast<std::shared_ptr<utils::SyncCycleList>>(history);
  return list ? HistoryText(*list) : "";
}

}  // namespace authredis::testing
