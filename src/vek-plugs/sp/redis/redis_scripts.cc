// The two Lua scripts of RedisOperator, loaded once and called by digest.
#include <chrono>
#include <mutex>
#include <thread>

#include "corekit/format.h"
#include "vek-plugs/sp/redis/redis_operator.h"

namespace redis {

namespace {

// Sets KEYS[1] to ARGV[2] for ARGV[3] seconds when it is missing, empty or
// holds ARGV[1] (200), else returns the current value.
constexpr const char* kSetIfScript = R"(local v = redis.call('GET', KEYS[1])
if (not v) or v == ARGV[1] or v == '' then
  redis.call('SET', KEYS[1], ARGV[2], 'EX', ARGV[3])
  return 200
end
return v)";

// Adds ARGV[2] to field ARGV[1] unless the sum would pass ARGV[3] (0).
constexpr const char* kHIncrbyIfScript = R"(local num = tonumber(redis.call('HGET', KEYS[1], ARGV[1]))
if num and num + tonumber(ARGV[2]) > tonumber(ARGV[3]) then
  return 0
end
return redis.call('HINCRBY', KEYS[1], ARGV[1], ARGV[2]))";

const corekit::Error& ErrScriptLoading = corekit::NewProcessError("脚本尚未完成创建, 请稍后调用");

}  // namespace

// Makes sure setIfSha holds a digest. A shared lock covers the usual case; the second test under
// the exclusive lock is needed because another thread may have loaded the script between the two.
// The lock is kept during SCRIPT LOAD, so one thread loads while the others wait. A failed load
// leaves the digest empty and the next call tries again.
corekit::Error RedisOperator::checkSetIf() {
  {
    std::shared_lock lock(lk);
    if (!setIfSha.empty()) return {};
  }
  std::unique_lock lock(lk);
  if (!setIfSha.empty()) return {};
  if (!clt) return ErrNoClient;
  auto [r, err] = clt->Do({"SCRIPT", "LOAD", kSetIfScript}, RedisClient::Clock::now() + std::chrono::seconds(1));
  if (err) return err;
  setIfSha = r.str;
  return {};
}

std::string RedisOperator::GetSetIfOrNilEvalSha() {
  std::shared_lock lock(lk);
  return setIfSha;
}

std::pair<bool, corekit::Error> RedisOperator::SetIfOrNil(const std::string& key, const std::string& expected,
                                                          const std::string& value, corekit::Duration expiry) {
  if (auto err = checkSetIf()) return {false, err};
  auto seconds = corekit::FormatFloatShortest(static_cast<double>(expiry) / corekit::Second);
  // The 1 is the number of keys: key becomes KEYS[1], the rest ARGV[1] to ARGV[3].
  auto [r, err] = do_({"EVALSHA", GetSetIfOrNilEvalSha(), "1", key, expected, value, seconds}, true);
  // Any error drops the digest, not NOSCRIPT alone. This call is not repeated; the next one loads
  // the script afresh.
  if (err) {
    std::unique_lock lock(lk);
    setIfSha.clear();
    return {false, err};
  }
  if (r.kind == Reply::kInteger) return {r.integer == 200, {}};
  // A refusal returns the value held, which is never empty there because the script takes an empty
  // key, so this gives false.
  if (r.kind == Reply::kString) return {r.str.empty(), {}};
  return {false, {}};
}

std::pair<int64_t, corekit::Error> RedisOperator::HIncrbyIf(const std::string& key, const std::string& field,
                                                            int64_t incr, int64_t limit) {
  std::string sha;
  std::shared_ptr<RedisClient> c;
  {
    std::shared_lock lock(lk);
    sha = hincrbyIfSha;
    c = clt;
  }
  if (!c) return {0, ErrNoClient};
  bool loader = false;
  if (!sha.empty()) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::shared_lock lock(lk);
    sha = hincrbyIfSha;
  } else {
    int32_t idle = 0;
    // Unlike in checkSetIf, callers do not wait for a load: the one that turns busyflag from 0 to
    // 1 loads, the others get ErrScriptLoading at once.
    if (!busyflag.compare_exchange_strong(idle, 1)) return {0, ErrScriptLoading};
    loader = true;
    auto [r, err] = c->Do({"SCRIPT", "LOAD", kHIncrbyIfScript}, RedisClient::Clock::now() + std::chrono::seconds(1));
    if (err) {
      // Without this reset no later call could load the script.
      busyflag = 0;
      return {0, err};
    }
    sha = r.str;
    std::unique_lock lock(lk);
    hincrbyIfSha = sha;
  }
  auto [r, err] = c->Do({"EVALSHA", sha, "1", key, field, std::to_string(incr), std::to_string(limit)},
                        RedisClient::Clock::now() + std::chrono::seconds(1));
  // Lowered before the error test, so a failed EVALSHA does not leave the flag set.
  if (loader) busyflag = 0;
  if (err) {
    std::unique_lock lock(lk);
    hincrbyIfSha.clear();
    return {0, err};
  }
  if (r.kind != Reply::kInteger) return {0, corekit::Errorf("未知的数据格式%v", r.str)};
  // A refused add gives 0 without an error, the same as a sum that comes to 0.
  return {r.integer, {}};
}

}  // namespace redis
