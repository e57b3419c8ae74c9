// The process-wide store of shared Redis clients, the creation function
// behind "instance.redisclt" and "getfrom.instance.redisclt", and the
// fetch scheme "redisclt" (one string key, or one hash field).
#pragma once

#include <any>
#include <memory>
#include <string>
#include <utility>

#include "corekit/args.h"
#include "corekit/conn_ref_storage.h"
#include "corekit/error.h"
#include "corekit/strmap.h"
#include "vek-plugs/sp/redis/redis_client.h"

namespace redis {

// The store; made on first use.
corekit::ConnectObjectRefStorage& ClientStorage();

// Registers "instance.redisclt", "getfrom.instance.redisclt", the fetch
// scheme "redisclt" and the stream node "sp.redis". Call once at package
// set-up.
void RegisterRedis();

// The client of a key text ("addr", "user", "pass" URL-form encoded).
std::any newRedisClient(const std::string& connstr);

// A StrMap or a URL-form text: the store's reference of its key
// ("addr", "pass", "user", "connrand"), one more user; "无效的参数"
// otherwise.
std::pair<std::any, corekit::Error> checkGetRedisClient(const corekit::Args& args);

// (text) or (reference, text): the value selected by "key" and "field".
std::pair<std::string, corekit::Error> getRedisFrom(const corekit::Args& args);
std::string getRedisFrom1(const std::shared_ptr<RedisClient>& clt, const corekit::StrMap& conf);

// The Redis client a store reference holds, or null.
std::shared_ptr<RedisClient> ClientOfRef(const std::any& ref);

}  // namespace redis
