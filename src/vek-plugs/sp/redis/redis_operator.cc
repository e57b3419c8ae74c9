#include "vek-plugs/sp/redis/redis_operator.h"

#include <mutex>

#include "corekit/format.h"
#include "corekit/time_text.h"
#include "hux/goutils/utils/logger.h"
#include "vek-plugs/sp/redis/client_store.h"

namespace redis {

const corekit::Error& ErrNoClient = corekit::NewProcessError("尚未创建连接");

namespace {

constexpr bool kTimed = true;
constexpr bool kUntimed = false;

// SET's expiry words: whole seconds as EX, anything finer as PX.
void appendExpiry(std::vector<std::string>& argv, corekit::Duration expiry) {
  if (expiry % corekit::Second == 0) {
    argv.insert(argv.end(), {"EX", std::to_string(expiry / corekit::Second)});
  } else {
    argv.insert(argv.end(), {"PX", std::to_string(std::max<int64_t>(1, expiry / corekit::Millisecond))});
  }
}

std::vector<std::string> withValues(std::vector<std::string> argv, const corekit::Args& values) {
  for (const auto& v : values) argv.push_back(corekit::FormatValue(v));
  return argv;
}

std::vector<std::string> texts(const Reply& r) {
  std::vector<std::string> out;
  for (const auto& e : r.elements) out.push_back(e.str);
  return out;
}

}  // namespace

std::shared_ptr<RedisClient> RedisOperator::client() {
  std::shared_lock lock(lk);
  return clt;
}

std::pair<Reply, corekit::Error> RedisOperator::do_(const std::vector<std::string>& argv, bool timed) {
  auto c = client();
  if (!c) return {{}, ErrNoClient};
  auto deadline = timed ? RedisClient::Clock::now() + std::chrono::seconds(1) : RedisClient::Clock::time_point::max();
  return c->Do(argv, deadline);
}

std::pair<int64_t, corekit::Error> RedisOperator::doInt(const std::vector<std::string>& argv, bool timed) {
  auto [r, err] = do_(argv, timed);
  if (err) return {0, err};
  if (r.kind != Reply::kInteger) return {0, corekit::Errorf("redis: unexpected reply to %s", argv[0])};
  return {r.integer, {}};
}

std::pair<std::string, corekit::Error> RedisOperator::doText(const std::vector<std::string>& argv, bool timed) {
  auto [r, err] = do_(argv, timed);
  if (err) return {"", err};
  return {r.kind == Reply::kInteger ? std::to_string(r.integer) : r.str, {}};
}

void RedisOperator::setLastErr(const char* what, const corekit::Error& err) {
  auto text = corekit::Sprintf("[%s]%s fail:%s", corekit::NowString(), what, err.Error());
  std::unique_lock lock(lk);
  lastErr = std::move(text);
}

std::string RedisOperator::LastErr() {
  std::shared_lock lock(lk);
  return lastErr;
}

void RedisOperator::Close() {
  std::unique_lock lock(lk);
  clt.reset();
}

corekit::Error RedisOperator::Ping() {
  auto [reply, err] = do_({"PING"}, kUntimed);
  // Anything but PONG is no Redis answering.
  if (!err && !(reply.kind == Reply::kStatus && reply.str == "PONG")) {
    err = corekit::NewError("redis: unexpected reply to PING");
  }
  return err;
}

corekit::Error RedisOperator::SetKeyValue(const std::string& key, const std::string& value, corekit::Duration expiry) {
  std::vector<std::string> argv{"SET", key, value};
  if (expiry > 0) appendExpiry(argv, expiry);
  auto err = do_(argv, kTimed).second;
  if (err) setLastErr("Set", err);
  return err;
}

corekit::Error RedisOperator::Del(const std::vector<std::string>& keys) {
  std::vector<std::string> argv{"DEL"};
  argv.insert(argv.end(), keys.begin(), keys.end());
  auto err = do_(argv, kTimed).second;
  if (err) setLastErr("Del", err);
  return err;
}

std::vector<std::string> RedisOperator::GetKeys(const std::string& pattern) {
  auto [r, err] = do_({"KEYS", pattern}, kTimed);
  if (err) {
    if (err != ErrNil) setLastErr("Get", err);
    return {};
  }
  return texts(r);
}

std::string RedisOperator::StringByName(const std::string& key, const std::string& def) {
  auto [v, err] = doText({"GET", key}, kTimed);
  if (err == ErrNil) return "";
  if (err) {
    setLastErr("Get", err);
    return def;
  }
  return v;
}

std::pair<std::string, corekit::Error> RedisOperator::HStringByName(const std::string& key, const std::string& field) {
  return doText({"HGET", key, field}, kTimed);
}

std::pair<int64_t, corekit::Error> RedisOperator::HIntByName(const std::string& key, const std::string& field) {
  auto [v, err] = HStringByName(key, field);
  if (err) return {0, err};
  corekit::StrMap m{{"v", v}};
  return {m.IntByName("v", 0), {}};
}

std::pair<int64_t, corekit::Error> RedisOperator::SAdd(const std::string& key, const corekit::Args& members) {
  return doInt(withValues({"SADD", key}, members), kTimed);
}

std::pair<int64_t, corekit::Error> RedisOperator::SDel(const std::string& key, const corekit::Args& members) {
  return doInt(withValues({"SREM", key}, members), kTimed);
}

std::pair<bool, corekit::Error> RedisOperator::SIsMember(const std::string& key, const std::any& member) {
  auto [n, err] = doInt({"SISMEMBER", key, corekit::FormatValue(member)}, kTimed);
  return {n == 1, err};
}

std::pair<int64_t, corekit::Error> RedisOperator::SLen(const std::string& key) {
  return doInt({"SCARD", key}, kTimed);
}

std::pair<std::vector<std::string>, corekit::Error> RedisOperator::GetSetMemberList(const std::string& key) {
  auto [r, err] = do_({"SMEMBERS", key}, kTimed);
  if (err) return {{}, err};
  return {texts(r), {}};
}

std::pair<std::string, corekit::Error> RedisOperator::SPop(const std::string& key) {
  return doText({"SPOP", key}, kTimed);
}

std::pair<int64_t, corekit::Error> RedisOperator::HIncrby(const std::string& key, const std::string& field,
                                                          int64_t incr) {
  return doInt({"HINCRBY", key, field, std::to_string(incr)}, kTimed);
}

std::pair<int64_t, corekit::Error> RedisOperator::HSet(const std::string& key, const std::string& field,
                                                       const std::string& value) {
  return doInt({"HSET", key, field, value}, kTimed);
}

std::pair<bool, corekit::Error> RedisOperator::SetNX(const std::string& key, const std::string& value,
                                                     corekit::Duration expiry) {
  if (expiry == 0) {
    auto [n, err] = doInt({"SETNX", key, value}, kTimed);
    return {n == 1, err};
  }
  std::vector<std::string> argv{"SET", key, value};
  appendExpiry(argv, expiry);
  argv.push_back("NX");
  auto err = do_(argv, kTimed).second;
  if (err == ErrNil) return {false, {}};
  return {!err, err};
}

std::pair<int64_t, corekit::Error> RedisOperator::HDel(const std::string& key, const std::string& field) {
  return doInt({"HDEL", key, field}, kTimed);
}

std::pair<bool, corekit::Error> RedisOperator::LIsMember(const std::string& key, const std::any& value) {
  auto [n, err] = LLen(key);
  if (err) {
    utils::AppLogger().ErrTypef("redis", "Error LLEN: %s", err.Error());
    return {false, err};
  }
  auto [r, rerr] = do_({"LRANGE", key, "0", std::to_string(n - 1)}, kTimed);
  if (rerr) {
    utils::AppLogger().ErrTypef("redis", "Error LRANGE: %s", rerr.Error());
    return {false, rerr};
  }
  if (value.type() != typeid(std::string)) return {false, {}};
  const auto& want = std::any_cast<const std::string&>(value);
  for (const auto& e : r.elements) {
    if (e.str == want) return {true, {}};
  }
  return {false, {}};
}

std::pair<int64_t, corekit::Error> RedisOperator::LLen(const std::string& key) { return doInt({"LLEN", key}, kTimed); }

std::pair<int64_t, corekit::Error> RedisOperator::LPush(const std::string& key, const std::string& value) {
  return doInt({"LPUSH", key, value}, kTimed);
}

std::pair<int64_t, corekit::Error> RedisOperator::RPush(const std::string& key, const std::string& value) {
  return doInt({"RPUSH", key, value}, kTimed);
}

std::pair<std::string, corekit::Error> RedisOperator::LPop(const std::string& key) {
  return doText({"LPOP", key}, kUntimed);
}

std::pair<std::string, corekit::Error> RedisOperator::RPop(const std::string& key) {
  return doText({"RPOP", key}, kUntimed);
}

std::pair<int64_t, corekit::Error> RedisOperator::LRem(const std::string& key, const std::string& value) {
  return doInt({"LREM", key, "0", value}, kUntimed);
}

std::shared_ptr<RedisOperator> NewRedisOperatorByObjectInnerRef(const std::any& ref) {
  auto c = ClientOfRef(ref);
  if (!c) return nullptr;
  return std::make_shared<RedisOperator>(std::move(c));
}

void FinalRedisOpera(const std::shared_ptr<RedisOperator>& op) {
  if (op) op->Close();
}

}  // namespace redis
