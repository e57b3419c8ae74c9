#include "pkg/authredis/redis_view.h"

#include <chrono>

#include "corekit/clock.h"
#include "corekit/immortal.h"

#include "vek-plugs/sp/redis/client_store.h"

namespace authredis {
namespace {

constexpr auto kCommandDeadline = std::chrono::seconds(1);

enum { kLoginScript = 0, kPingScript = 1, kSweepScript = 2 };

// Drops the members of a session set whose record says they have missed
// their pings for ARGV "factor" intervals (and members without record):
// their instance is gone, or they would have pinged. The record is the
// URL-form text of the session: the last "&lasttime=" and
// "&pinginterval=" entries are its own (every text field is escaped, and
// records written before "fromip" was hold these after it).
constexpr const char* kStaleLua = R"(
local function dropStale(set, hash, now, factor)
  local dropped = 0
  for _, id in ipairs(redis.call('SMEMBERS', set)) do
    local rec = redis.call('HGET', hash, id)
    local last, gap = 0, 0
    if rec then
      for v in string.gmatch('&' .. rec, '&lasttime=(%-?%d+)') do last = tonumber(v) end
      for v in string.gmatch('&' .. rec, '&pinginterval=(%d+)') do gap = tonumber(v) end
      if gap < 10000 then gap = 60000 end
    end
    if not rec or (last > 0 and now - last > factor * gap / 1000) then
      redis.call('SREM', set, id)
      redis.call('HDEL', hash, id)
      dropped = dropped + 1
    end
  end
  return dropped
end
)";

// KEYS: session set, account hash. ARGV: id, limit, record, now (Unix
// seconds), factor. Stale members are dropped only when the set is full:
// then they decide who is pushed out, and the one pushed out is the
// member pinged longest ago (one whose instance stopped pinging before a
// live one; members without a last ping first).
constexpr const char* kLoginLua = R"(
local n = redis.call('SCARD', KEYS[1])
local popped = ''
local max = tonumber(ARGV[2])
if max > 0 and n + 1 > max then
  if dropStale(KEYS[1], KEYS[2], tonumber(ARGV[4]), tonumber(ARGV[5])) > 0 then
    n = redis.call('SCARD', KEYS[1])
  end
end
if max > 0 and n + 1 > max then
  local oldest = nil
  for _, id in ipairs(redis.call('SMEMBERS', KEYS[1])) do
    local rec = redis.call('HGET', KEYS[2], id)
    local last = 0
    if rec then
      for v in string.gmatch('&' .. rec, '&lasttime=(%-?%d+)') do last = tonumber(v) end
    end
    if oldest == nil or last < oldest then
      oldest = last
      popped = id
    end
  end
  if popped ~= '' then redis.call('SREM', KEYS[1], popped) end
end
local added = redis.call('SADD', KEYS[1], ARGV[1])
redis.call('HSET', KEYS[2], ARGV[1], ARGV[3])
return {n, popped, added}
)";

// KEYS: session sets, each beside its account hash (the set's key without
// "-session"). ARGV: now, factor. Only sets of accounts (a hash with
// "info") are touched. Answers the members dropped.
constexpr const char* kSweepLua = R"(
local dropped = 0
for _, set in ipairs(KEYS) do
  local hash = string.sub(set, 1, -9)
  if redis.call('TYPE', set).ok == 'set' and redis.call('HEXISTS', hash, 'info') == 1 then
    dropped = dropped + dropStale(set, hash, tonumber(ARGV[1]), tonumber(ARGV[2]))
  end
end
return dropped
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

struct ScriptTexts {
  const std::string login = std::string(kStaleLua) + kLoginLua;
  const std::string ping = kPingLua;
  const std::string sweep = std::string(kStaleLua) + kSweepLua;
};

const std::string& ScriptText(int which) {
  static const ScriptTexts& t = corekit::Immortal<ScriptTexts>();
  return which == kLoginScript ? t.login : which == kPingScript ? t.ping : t.sweep;
}

// "-session" sets under the prefix: glob characters of the prefix match
// only themselves.
std::string SetPattern(const std::string& prefix) {
  std::string p;
  for (char c : prefix) {
    if (c == '*' || c == '?' || c == '[' || c == ']' || c == '\\') p += '\\';
    p += c;
  }
  return p + "*-session";
}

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
  auto [r, err] = scripts->Eval(*clt, kLoginScript,
                                {setKey, hashKey, sid, std::to_string(maxOnline), record,
                                 std::to_string(corekit::NowUnix()), std::to_string(kStaleIntervals)},
                                2);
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

std::pair<int64_t, corekit::Error> RedisView::SweepStale(const std::string& prefix) const {
  int64_t dropped = 0;
  std::string cursor = "0";
  do {
    auto [page, err] = clt->Do({"SCAN", cursor, "MATCH", SetPattern(prefix), "COUNT", "500"}, Deadline());
    if (err) return {dropped, err};
    if (page.kind != redis::Reply::kArray || page.elements.size() != 2) {
      return {dropped, corekit::NewError("SCAN的应答无效")};
    }
    cursor = page.elements[0].str;
    std::vector<std::string> keys;
    for (const auto& k : page.elements[1].elements) keys.push_back(k.str);
    if (keys.empty()) continue;
    const int nkeys = static_cast<int>(keys.size());
    keys.push_back(std::to_string(corekit::NowUnix()));
    keys.push_back(std::to_string(kStaleIntervals));
    auto [r, serr] = scripts->Eval(*clt, kSweepScript, keys, nkeys);
    if (serr) return {dropped, serr};
    dropped += r.integer;
  } while (cursor != "0");
  return {dropped, {}};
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
