// RedisClient: one server's connection pool for plain commands. Creating a
// client contacts nobody; connections are dialled when a command needs one,
// kept for reuse, and dropped after an I/O error or a missed deadline
// (their reply stream is then out of step). An idle connection the server
// has closed is noticed before use; a command that breaks its reused
// connection is sent again only when repeating it changes nothing.
//
// Thread-safe: each command takes a connection of its own from the pool.
#pragma once

#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "corekit/capabilities.h"
#include "corekit/error.h"
#include "corekit/object.h"

struct redisContext;

namespace redis {

// "redis: nil": the nil reply (missing key or field). Compared by identity.
extern const corekit::Error& ErrNil;
// "redis: deadline exceeded": the command did not finish in time.
extern const corekit::Error& ErrDeadline;
// "redis: client is closed".
extern const corekit::Error& ErrClosed;

// One reply, nested for arrays. An error reply comes back as the command's
// error, a nil reply as ErrNil, so neither appears here.
struct Reply {
  enum Kind { kStatus, kString, kInteger, kArray, kNilElement };
  Kind kind = kNilElement;
  std::string str;      // kStatus, kString
  int64_t integer = 0;  // kInteger
  std::vector<Reply> elements;
};

struct ClientOptions {
  std::string addr;  // "host:port", "[v6]:port"
  std::string user;
  std::string pass;
};

class RedisClient : public corekit::Object, public corekit::Closer {
 public:
  using Clock = std::chrono::steady_clock;
  // Used when a command brings no deadline of its own.
  static constexpr std::chrono::milliseconds kDialTimeout{5000};
  static constexpr std::chrono::milliseconds kIOTimeout{3000};
  static constexpr size_t kMaxIdle = 16;

  explicit RedisClient(ClientOptions opts) : opts(std::move(opts)) {}
  ~RedisClient() override;
  RedisClient(const RedisClient&) = delete;
  RedisClient& operator=(const RedisClient&) = delete;

  // Runs one command; a deadline of Clock::time_point::max() means none.
  std::pair<Reply, corekit::Error> Do(const std::vector<std::string>& argv,
                                      Clock::time_point deadline = Clock::time_point::max());
  // Drops the idle connections; later commands fail with ErrClosed.
  corekit::Error Close() override;

  // The options with the password masked, for status texts.
  std::string String() const;

 private:
  // Why a command left its connection unusable.
  enum class Fault { kNone, kBroken, kTimedOut };

  std::pair<redisContext*, corekit::Error> take(Clock::time_point deadline, bool& reused);
  void put(redisContext* c);
  std::pair<redisContext*, corekit::Error> dial(Clock::time_point deadline);
  std::pair<Reply, corekit::Error> run(redisContext* c, const std::vector<std::string>& argv,
                                       Clock::time_point deadline, Fault& fault);

  const ClientOptions opts;
  std::mutex mu;
  std::vector<redisContext*> idle;  // guarded by mu
  bool closed = false;              // guarded by mu
};

}  // namespace redis
