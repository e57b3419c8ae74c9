#include "pkg/authredis/redis_view.h"

#include <chrono>

#include "vek-plugs/sp/redis/client_store.h"

namespace authredis {
namespace {

constexpr auto kCommandDeadline = std::chrono::seconds(1);

enum { kLoginScript = 0, kPingScript = 1 };

// KEYS: session set, account hash. ARGV: id, limit, record.
constexpr const char* kLoginLua = R"(
local n = redis.call('SCARD', KEYS[1])
local popped = ''
local max = tonumber(ARGV[2])
if max > 0 and n + 1 > max then
  local p = redis.call('SPOP', KEYS[1])
  if p then popped = p end
end
local added = redis.call('SADD', KEYS[1], ARGV[1])
redis.call('HSET', KEYS[2], ARGV[1], ARGV[3])
return {n, popped, added}
)";

constexpr const char* kPingLua = R"(
if redis.call('SISMEMBER', KEYS[1], ARGV[1]) == 1 then
  redis.call('HSET', KEYS[2], ARGV[1], ARGV[3])
  return {1, 0, 0}
end
local max = tonumber(ARGV[2])
local n = 0
local kind = 2
if max ~= 0 then
  n = redis.call('SCARD', KEYS[1])
  if n >= max then return {3, n, 0} end
  kind = 4
end
local added = redis.call('SADD', KEYS[1], ARGV[1])
redis.call('HSET', KEYS[2], ARGV[1], ARGV[3])
return {kind, n, added}
)";

const char* ScriptText(int which) { return which == kLoginScript ? kLoginLua : kPingLua; }

redis::RedisClient::Clock::time_point Deadline() { return redis::RedisClient::Clock::now() + kCommandDeadline; }

int64_t IntAt(const redis::Reply& r, size_t i) {
  return i < r.elements.size() && r.elements[i].kind == redis::Reply::kInteger ? r.elements[i].integer : 0;
}

std::string TextAt(const redis::Reply& r, size_t i) {
  return i < r.elements.size() && r.elements[i].kind == redis::Reply::kString ? r.elements[i].str : "";
}

corekit::Error CheckShape(const redis::Reply& r) {
  if (r.kind == redis::Reply::kArray && r.elements.size() == 3) return {};
  return corekit::NewError("会话脚本的应答无效");
}

}  // namespace

std::pair<redis::Reply, corekit::Error> Scripts::Eval(redis::RedisClient& clt, int which,
                                                      const std::vector<std::string>& keysAndArgs, int nkeys) {
  for (int attempt = 0; attempt < 2; attempt++) {
    std::string digest;
    {
      std::lock_guard lock(mu);
      digest = sha[which];
    }
    if (digest.empty()) {
      auto [loaded, err] = clt.Do({"SCRIPT", "LOAD", ScriptText(which)}, Deadline());
      if (err) return {{}, err};
      digest = loaded.str;
      std::lock_guard lock(mu);
      sha[which] = digest;
    }
    std::vector<std::string> argv{"EVALSHA", digest, std::to_string(nkeys)};
    argv.insert(argv.end(), keysAndArgs.begin(), keysAndArgs.end());
    auto [reply, err] = clt.Do(argv, Deadline());
    if (!err || err.Error().rfind("NOSCRIPT", 0) != 0) return {std::move(reply), err};
    // The server was restarted or flushed its scripts.
    std::lock_guard lock(mu);
    if (sha[which] == digest) sha[which].clear();
  }
  return {{}, corekit::NewError("NOSCRIPT")};
}

std::pair<LoginAdmit, corekit::Error> RedisView::AdmitLogin(const std::string& setKey, const std::string& hashKey,
                                                            const std::string& sid, int64_t maxOnline,
                                                            const std::string& record) const {
  auto [r, err] = scripts->Eval(*clt, kLoginScript, {setKey, hashKey, sid, std::to_string(maxOnline), record}, 2);
  if (!err) err = CheckShape(r);
  if (err) return {{}, err};
  return {{IntAt(r, 0), TextAt(r, 1), IntAt(r, 2) == 1}, {}};
}

std::pair<PingAdmit, corekit::Error> RedisView::AdmitPing(const std::string& setKey, const std::string& hashKey,
                                                          const std::string& sid, int64_t maxOnline,
                                                          const std::string& record) const {
  auto [r, err] = scripts->Eval(*clt, kPingScript, {setKey, hashKey, sid, std::to_string(maxOnline), record}, 2);
  if (!err) err = CheckShape(r);
  if (err) return {{}, err};
  PingAdmit a;
  a.kind = static_cast<PingAdmit::Kind>(IntAt(r, 0));
  a.setSize = IntAt(r, 1);
  a.added = IntAt(r, 2) == 1;
  return {a, {}};
}

RedisView NewRedisView(const std::any& ref) {
  RedisView v;
  v.clt = redis::ClientOfRef(ref);
  if (!v.clt) return {};
  v.op = std::make_shared<redis::RedisOperator>(v.clt);
  v.scripts = std::make_shared<Scripts>();
  return v;
}

}  // namespace authredis
