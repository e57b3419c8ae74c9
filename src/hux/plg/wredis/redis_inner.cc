/*
 * Wraps one Redis client with its settings and offers key, hash, set and list commands on it.
 * ReloadConf or Config stores the settings, CheckNewClt builds the client from them, and most
 * commands go through run, which adds the deadline. SetKeyValue, GetKeys and StringByName create a
 * missing client and note failures in lastErr; the hash, set and list commands use only an
 * existing client and return the error. mu guards settings, client, last error and script hash,
 * and is not held during server calls.
 */
#include "hux/plg/wredis/redis_inner.h"

#include <cstdio>
#include <thread>

#include "corekit/format.h"
#include "corekit/time_text.h"
#include "hux/goutils/utils/panic_handler.h"
#include "hux/goutils/utils/placeholder_values.h"
#include "hux/plg/wredis/wredis_texts.h"
#include "vek-plugs/sp/redis/redis_operator.h"

namespace wredis {
namespace {

const corekit::Error& ErrNotConfigured = corekit::NewProcessError("服务器尚未进行配置");
const corekit::Error& ErrClosedPipe = corekit::NewProcessError("io: read/write on closed pipe");
const corekit::Error& ErrScriptPending = corekit::NewProcessError("脚本尚未完成创建, 请稍后调用");

// Refuses the increment when the field holds a number that would pass the
// limit; an absent field is created with the increment.
constexpr const char* kHIncrbyIfScript = R"(local v = tonumber(redis.call('HGET', KEYS[1], ARGV[1]))
if v and v + tonumber(ARGV[2]) > tonumber(ARGV[3]) then return 0 end
return redis.call('HINCRBY', KEYS[1], ARGV[1], ARGV[2]))";

// Conf texts pass through here before they are parsed or stored, so a change is judged by the
// replaced text and not by the placeholder.
std::string fill(const std::string& text) { return utils::ReplacePlaceholder(text, "$$", "$$"); }

// Tells whether the field really changed, so that reloading an identical conf reports false.
template <class T>
bool store(T& field, const T& v) {
  if (field == v) return false;
  field = v;
  return true;
}

std::vector<std::string> texts(const redis::Reply& r) {
  std::vector<std::string> out;
  for (const auto& e : r.elements) out.push_back(e.str);
  return out;
}

std::vector<std::string> withMembers(std::vector<std::string> argv, const std::vector<std::string>& members) {
  argv.insert(argv.end(), members.begin(), members.end());
  return argv;
}

}  // namespace

// PSUBSCRIBE reads its argument as a glob, so a channel meant literally has its special characters
// escaped: "a*b" becomes "a\*b" and no longer matches "axb".
std::string ExactPattern(const std::string& channel) {
  std::string out;
  for (char c : channel) {
    if (c == '*' || c == '?' || c == '[' || c == ']' || c == '\\') out += '\\';
    out += c;
  }
  return out;
}

// Returns whether a setting changed, and false for an empty conf. The existing client stays as it
// is: a new address, user or password takes effect only once CheckNewClt builds another, whereas
// new timeouts apply from the next command.
bool RedisInner::ReloadConf(const wrapper::SuperValue& conf) {
  if (!conf || !conf.Val()) return false;
  std::lock_guard lock(mu);
  if (!redisOpt) redisOpt.emplace();
  RedisOpt& o = *redisOpt;
  bool changed = false;
  // An empty or missing address keeps the old one. User and pass go by whether the key exists, so
  // they can be set to empty.
  if (std::string a = conf.StringByName("addr", ""); !a.empty()) changed |= store(o.addr, fill(a));
  if (std::string n = conf.StringByName("pool-size", ""); !n.empty()) {
    // Text that is not a number gives 5; a missing key keeps the previous size.
    changed |= store(o.poolSize, ParseDecimal(fill(n)).value_or(5));
  }
  if (conf.Exists("user")) changed |= store(o.user, fill(conf.StringByName("user", "")));
  if (conf.Exists("pass")) changed |= store(o.pass, fill(conf.StringByName("pass", "")));
  for (auto [key, field] : {std::pair{"readtimeout-ms", &o.readTimeout}, std::pair{"writetimeout-ms", &o.writeTimeout}}) {
    // A missing key counts as "0", so a reload without it removes an earlier timeout. The text is
    // in milliseconds.
    const int64_t ms = ParseDecimal(fill(conf.StringByName(key, "0"))).value_or(0);
    changed |= store(*field, ms * corekit::Millisecond);
  }
  return changed;
}

// Takes the texts literally, without placeholder replacement, and unlike ReloadConf accepts an
// empty address. Pool size and timeouts stay.
bool RedisInner::Config(const std::string& addr, const std::string& user, const std::string& pass) {
  std::lock_guard lock(mu);
  if (!redisOpt) redisOpt.emplace();
  bool changed = store(redisOpt->addr, addr);
  changed |= store(redisOpt->user, user);
  changed |= store(redisOpt->pass, pass);
  return changed;
}

// The caller gets its own share of the client, so the object outlives a Close or a replacement on
// another thread.
RedisInner::ClientPtr RedisInner::Client() const {
  std::lock_guard lock(mu);
  return clt;
}

std::optional<RedisOpt> RedisInner::Settings() const {
  std::lock_guard lock(mu);
  return redisOpt;
}

// Creates the client on first use. The result can be null, without an address or while another
// thread holds busyflag, so callers have to test it.
RedisInner::ClientPtr RedisInner::CheckGetClt() {
  {
    std::lock_guard lock(mu);
    if (clt || !redisOpt || redisOpt->addr.empty()) return clt;
  }
  // Called with mu released, because it locks mu itself and std::mutex is not recursive.
  CheckNewClt();
  return Client();
}

// Replaces the client even when one exists. busyflag admits one thread and is shared with the
// script load in HIncrbyIf; whoever finds it taken pauses for 1 ms and returns without building
// anything.
void RedisInner::CheckNewClt() {
  int32_t idle = 0;
  if (!busyflag.compare_exchange_strong(idle, 1)) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return;
  }
  ClientPtr old;
  {
    std::lock_guard lock(mu);
    // The move leaves clt null, which is how it stays when there is no address.
    old = std::move(clt);
    // A client without an address could never connect: none instead.
    if (redisOpt && !redisOpt->addr.empty()) {
      clt = std::make_shared<redis::RedisClient>(redis::ClientOptions{redisOpt->addr, redisOpt->user, redisOpt->pass});
    }
  }
  // Closed outside mu, so a slow close does not block threads that want the new client.
  if (old) old->Close();
  busyflag.store(0);
}

// Keeps the settings, so a later CheckGetClt connects again. A second call finds no client and
// does nothing.
void RedisInner::Close() {
  ClientPtr old;
  {
    std::lock_guard lock(mu);
    old = std::move(clt);
  }
  if (!old) return;
  try {
    old->Close();
  } catch (...) {
    utils::PanicHandler();
  }
}

void RedisInner::RequestDis(const std::string&) { Close(); }

// One limit covers the whole command, the larger of the two timeouts: 200 ms for reading and 500
// ms for writing give 500 ms. With both at 0 there is no limit.
redis::RedisClient::Clock::time_point RedisInner::deadline() const {
  corekit::Duration t = 0;
  {
    std::lock_guard lock(mu);
    if (redisOpt) t = std::max(redisOpt->readTimeout, redisOpt->writeTimeout);
  }
  if (t <= 0) return redis::RedisClient::Clock::time_point::max();
  return redis::RedisClient::Clock::now() + std::chrono::nanoseconds(t);
}

// Takes the client as an argument so that methods with several commands stay on one client even if
// it is replaced meanwhile.
std::pair<redis::Reply, corekit::Error> RedisInner::run(const ClientPtr& c, const std::vector<std::string>& argv) const {
  if (!c) return {{}, redis::ErrNoClient};
  return c->Do(argv, deadline());
}

std::pair<redis::Reply, corekit::Error> RedisInner::do_(const std::vector<std::string>& argv) const {
  return run(Client(), argv);
}

std::pair<int64_t, corekit::Error> RedisInner::doInt(const std::vector<std::string>& argv) const {
  auto [r, err] = do_(argv);
  if (err) return {0, err};
  return {r.integer, {}};
}

std::pair<std::string, corekit::Error> RedisInner::doText(const std::vector<std::string>& argv) const {
  auto [r, err] = do_(argv);
  return {r.str, err};
}

corekit::Error RedisInner::Ping() { return do_({"PING"}).second; }

// The subscription is built from the connection settings and does not share clt, but without clt
// the result is null. Patterns are globs; a literal channel has to go through ExactPattern first.
RedisInner::SubscriptionPtr RedisInner::NewPSubscribe(const std::vector<std::string>& patterns) {
  std::optional<RedisOpt> o;
  {
    std::lock_guard lock(mu);
    if (!clt) return nullptr;
    // Has a value whenever clt exists, since clt is built only from filled settings and these are
    // never cleared. The dereference below relies on that.
    o = redisOpt;
  }
  auto sub = std::make_shared<redis::PatternSubscription>(redis::ClientOptions{o->addr, o->user, o->pass});
  for (const auto& p : patterns) sub->PSubscribe(p);
  return sub;
}

std::string RedisInner::RedisAddr() const {
  std::lock_guard lock(mu);
  return redisOpt ? redisOpt->addr : std::string();
}

std::string RedisInner::ConnString() const {
  std::lock_guard lock(mu);
  if (!redisOpt) return "";
  // The password itself never enters the text: user "u" at "h:1" reads "u@h:1" without one and
  // "u:****@h:1" with one.
  return corekit::Sprintf(redisOpt->pass.empty() ? "%s@%s" : "%s:****@%s", redisOpt->user, redisOpt->addr);
}

std::string RedisInner::StatusString() const {
  std::lock_guard lock(mu);
  if (!redisOpt) return "未配置";
  if (redisOpt->addr.empty()) return "连接信息尚未进行配置";
  if (!clt) return "尚未创建连接到服务器";
  // lastErr is the latest failure, not the present state; a later success does not clear it.
  return corekit::Sprintf(redisOpt->pass.empty() ? "%s@%s,%s" : "%s:****@%s,%s", redisOpt->user, redisOpt->addr,
                          lastErr);
}

std::string RedisInner::LastErr() const {
  std::lock_guard lock(mu);
  return lastErr;
}

// Locks mu, so it must not be called with mu held.
void RedisInner::recordErr(const std::string& text) {
  std::lock_guard lock(mu);
  lastErr = text;
}

corekit::Error RedisInner::SetKeyValue(const std::string& key, const std::string& value, corekit::Duration expiry) {
  auto c = CheckGetClt();
  if (!c) {
    recordErr(corekit::Sprintf("[%s]Set fail:%s", corekit::NowString(), ErrNotConfigured.Error()));
    return ErrNotConfigured;
  }
  std::vector<std::string> argv{"SET", key, value};
  // PX counts whole milliseconds and Redis refuses 0, so a shorter expiry is raised to 1; 1.5 ms
  // also becomes 1. Zero or a negative expiry stores the key without a time limit.
  if (expiry > 0) argv.insert(argv.end(), {"PX", std::to_string(std::max<int64_t>(1, expiry / corekit::Millisecond))});
  auto err = run(c, argv).second;
  if (err) recordErr(corekit::Sprintf("[%s]Set fail:%s", corekit::NowString(), err.Error()));
  return err;
}

std::vector<std::string> RedisInner::GetKeys(const std::string& pattern) {
  auto c = CheckGetClt();
  if (!c) {
    recordErr(corekit::Sprintf("[%s]Get fail:%s", corekit::NowString(), ErrNotConfigured.Error()));
    return {};
  }
  // KEYS walks the whole key space and blocks the server meanwhile, so the cost depends on the
  // database and not on the number of matches.
  auto [r, err] = run(c, {"KEYS", pattern});
  if (err) {
    if (err != redis::ErrNil) recordErr(corekit::Sprintf("[%s]Get fail:%s", corekit::NowString(), err.Error()));
    return {};
  }
  return texts(r);
}

std::string RedisInner::StringByName(const std::string& key, const std::string& def) {
  auto c = CheckGetClt();
  if (!c) {
    recordErr(corekit::Sprintf("[%s]Get fail:%s", corekit::NowString(), ErrNotConfigured.Error()));
    return def;
  }
  auto [r, err] = run(c, {"GET", key});
  // A missing key gives "" and not def; def is returned only when there is no client or the
  // command fails.
  if (err == redis::ErrNil) return "";
  if (err) {
    recordErr(corekit::Sprintf("[%s]Get fail:%s", corekit::NowString(), err.Error()));
    return def;
  }
  return r.str;
}

std::pair<std::string, corekit::Error> RedisInner::HStringByName(const std::string& key, const std::string& field) {
  // Without a client the caller sees the closed pipe error here, not the ErrNoClient that run
  // would give.
  if (!Client()) return {"", ErrClosedPipe};
  return doText({"HGET", key, field});
}

std::pair<int64_t, corekit::Error> RedisInner::HIntByName(const std::string& key, const std::string& field) {
  auto [s, err] = HStringByName(key, field);
  if (err) return {0, err};
  // Text that is not a number reads as 0 with no error, so 0 alone does not prove that the field
  // holds a zero.
  return {ParseDecimal(s).value_or(0), {}};
}

// The number is the count of newly created fields: overwriting an existing one gives 0, which is
// no failure.
std::pair<int64_t, corekit::Error> RedisInner::HSet(const std::string& key, const std::string& field,
                                                    const std::string& value) {
  return doInt({"HSET", key, field, value});
}

std::pair<int64_t, corekit::Error> RedisInner::HDel(const std::string& key, const std::string& field) {
  return doInt({"HDEL", key, field});
}

std::pair<int64_t, corekit::Error> RedisInner::HIncrby(const std::string& key, const std::string& field, int64_t incr) {
  return doInt({"HINCRBY", key, field, std::to_string(incr)});
}

std::string RedisInner::hincrbySha() {
  std::lock_guard lock(mu);
  return hincrbyIfSha;
}

// Adds incr only if the sum stays within limit, checked and done in one script so that no other
// client can step in between. With 8 stored and incr 3, limit 10 gives 0 and changes nothing,
// while limit 11 gives 11. A sum that happens to be 0 looks the same as a refusal.
std::pair<int64_t, corekit::Error> RedisInner::HIncrbyIf(const std::string& key, const std::string& field,
                                                         int64_t incr, int64_t limit) {
  auto c = Client();
  if (!c) return {0, redis::ErrNoClient};
  std::string sha = hincrbySha();
  if (!sha.empty()) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  } else if (int32_t idle = 0; busyflag.compare_exchange_strong(idle, 1)) {
    auto [r, err] = run(c, {"SCRIPT", "LOAD", kHIncrbyIfScript});
    if (!err) {
      std::lock_guard lock(mu);
      // SCRIPT LOAD answers with the script's hash, which EVALSHA needs; it is kept so that later
      // calls skip the load.
      hincrbyIfSha = sha = r.str;
    }
    busyflag.store(0);
    if (err) return {0, err};
  }
  // Still empty only when another thread held busyflag, so the caller is asked to try again later.
  if (sha.empty()) return {0, ErrScriptPending};
  // The "1" says that one key follows; field, incr and limit then arrive as ARGV[1] to ARGV[3].
  auto [r, err] = run(c, {"EVALSHA", sha, "1", key, field, std::to_string(incr), std::to_string(limit)});
  if (err) {
    // The server may have lost its scripts: load it again next time.
    std::lock_guard lock(mu);
    hincrbyIfSha.clear();
    return {0, err};
  }
  if (r.kind != redis::Reply::kInteger) {
    return {0, corekit::NewError(corekit::Sprintf("未知的数据格式%v", r.str))};
  }
  return {r.integer, {}};
}

// Returns how many members were new. Redis rejects the command when members is empty, which comes
// back as an error.
std::pair<int64_t, corekit::Error> RedisInner::SAdd(const std::string& key, const std::vector<std::string>& members) {
  return doInt(withMembers({"SADD", key}, members));
}

std::pair<int64_t, corekit::Error> RedisInner::SDel(const std::string& key, const std::vector<std::string>& members) {
  return doInt(withMembers({"SREM", key}, members));
}

std::pair<bool, corekit::Error> RedisInner::SIsMember(const std::string& key, const std::string& member) {
  auto [n, err] = doInt({"SISMEMBER", key, member});
  return {n == 1, err};
}

std::pair<int64_t, corekit::Error> RedisInner::SLen(const std::string& key) { return doInt({"SCARD", key}); }

std::pair<std::vector<std::string>, corekit::Error> RedisInner::GetSetMemberList(const std::string& key) {
  auto [r, err] = do_({"SMEMBERS", key});
  return {texts(r), err};
}

std::pair<std::string, corekit::Error> RedisInner::SPop(const std::string& key) { return doText({"SPOP", key}); }

std::pair<int64_t, corekit::Error> RedisInner::LLen(const std::string& key) { return doInt({"LLEN", key}); }

std::pair<int64_t, corekit::Error> RedisInner::LPush(const std::string& key, const std::string& value) {
  return doInt({"LPUSH", key, value});
}

std::pair<int64_t, corekit::Error> RedisInner::RPush(const std::string& key, const std::string& value) {
  return doInt({"RPUSH", key, value});
}

// Without a client the text is "0", which could also be a list value, so callers have to look at
// the error. RPop does the same.
std::pair<std::string, corekit::Error> RedisInner::LPop(const std::string& key) {
  if (!Client()) return {"0", redis::ErrNoClient};
  return doText({"LPOP", key});
}

std::pair<std::string, corekit::Error> RedisInner::RPop(const std::string& key) {
  if (!Client()) return {"0", redis::ErrNoClient};
  return doText({"RPOP", key});
}

// The count 0 makes Redis remove every element equal to value, not just the first.
std::pair<int64_t, corekit::Error> RedisInner::LRem(const std::string& key, const std::string& value) {
  return doInt({"LREM", key, "0", value});
}

// Fetches the whole list and compares here, so the cost grows with its length. Elements appended
// between the two commands are not seen.
std::pair<bool, corekit::Error> RedisInner::LIsMember(const std::string& key, const std::any& value) {
  auto c = Client();
  if (!c) return {false, redis::ErrNoClient};
  auto [n, err] = run(c, {"LLEN", key});
  if (err) {
    std::printf("Error LLEN: %s\n", err.Error().c_str());
    return {false, err};
  }
  // The end index is inclusive: length 3 asks for 0 to 2. An empty list asks for 0 to -1, which
  // yields no elements.
  auto [r, lerr] = run(c, {"LRANGE", key, "0", std::to_string(n.integer - 1)});
  if (lerr) {
    std::printf("Error LRANGE: %s\n", lerr.Error().c_str());
    return {false, lerr};
  }
  // Only a std::string can match. Any other type, a const char* included, gives false without an
  // error.
  const auto* text = std::any_cast<std::string>(&value);
  if (!text) return {false, {}};
  for (const auto& e : r.elements) {
    if (e.str == *text) return {true, {}};
  }
  return {false, {}};
}

}  // namespace wredis
