// RedisClient: one server's connection pool for plain commands. Creating a
// client contacts nobody; connections are dialled when a command needs one,
// kept for reuse, and dropped after an I/O error, a refused reply or a
// missed deadline (their reply stream is then out of step). Every command
// has a deadline for the whole of it, from send to the full reply, so a
// server that trickles its answer holds the caller no longer than that.
// An idle connection the server has closed is noticed before use; a
// command that breaks its reused connection is sent again only when
// repeating it changes nothing. Refusals and missed deadlines are logged
// once a minute per cause.
//
// Dials follow the redial policy (hnet/redial_policy.h): after a failed
// dial, or a fresh connection the peer dropped, garbled or trickled its
// reply on, no command dials before the pause has passed; they fail at
// once with the failure that began it, and then one dial at a time tries
// again, so a peer that accepts and drops costs a few dials a minute, not
// one per command.
//
// Thread-safe: each command takes a connection of its own from the pool.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "corekit/capabilities.h"
#include "corekit/clock.h"
#include "corekit/error.h"
#include "corekit/object.h"
#include "hux/goutils/hnet/redial_policy.h"
#include "hux/goutils/utils/failure_tally.h"
#include "vek-plugs/sp/redis/reply_reader.h"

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

// The command in the server's wire form.
std::string FormatCommand(const std::vector<std::string>& argv);

struct ClientOptions {
  ClientOptions(std::string addr = "", std::string user = "", std::string pass = "")
      : addr(std::move(addr)), user(std::move(user)), pass(std::move(pass)) {}

  std::string addr;  // "host:port", "[v6]:port"
  std::string user;
  std::string pass;
  ReplyBounds bounds;
  // A command's deadline when its caller gives none ("command-timeout-ms").
  std::chrono::milliseconds commandTimeout{3000};
};

class RedisClient : public corekit::Object, public corekit::Closer {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::chrono::milliseconds kDialTimeout{5000};
  static constexpr size_t kMaxIdle = 16;

  explicit RedisClient(ClientOptions opts);
  ~RedisClient() override;
  RedisClient(const RedisClient&) = delete;
  RedisClient& operator=(const RedisClient&) = delete;

  // Runs one command; a deadline of Clock::time_point::max() means the
  // client's commandTimeout from now.
  std::pair<Reply, corekit::Error> Do(const std::vector<std::string>& argv,
                                      Clock::time_point deadline = Clock::time_point::max());
  // Drops the idle connections; later commands fail with ErrClosed.
  corekit::Error Close() override;

  // The options with the password masked, for status texts.
  std::string String() const;

 private:
  // Why a command left its connection unusable: broken under it, its
  // reply refused (protocol or bounds: asking again gets the same), or
  // out of time.
  enum class Fault { kNone, kBroken, kRefused, kTimedOut };
  struct Conn;
  using ConnPtr = std::unique_ptr<Conn>;

  std::pair<ConnPtr, corekit::Error> take(Clock::time_point deadline, bool& reused);
  void put(ConnPtr c);
  std::pair<ConnPtr, corekit::Error> dial(Clock::time_point deadline);
  std::pair<Reply, corekit::Error> run(Conn& c, const std::vector<std::string>& argv, Clock::time_point deadline,
                                       Fault& fault);
  // A dial, or a fresh connection's first command, failed: no dial until
  // the pause has passed. The cause is logged once a minute; "": the
  // caller logged it.
  void dialFailed(const std::string& cause, const corekit::Error& err);
  // A fresh connection answered: the policy starts over once it settled.
  void dialServed();
  // A dial after a failure ended neither way (the caller's deadline).
  void probeEnded();

  const ClientOptions opts;
  utils::FailureTally failures;
  hnet::RedialPolicy redial;
  std::mutex mu;
  std::vector<ConnPtr> idle;       // guarded by mu
  bool closed = false;             // guarded by mu
  bool up = true;                  // guarded by mu: no failure since a fresh connection answered
  bool probing = false;            // guarded by mu: while !up, a dial tries the peer
  corekit::SteadyTime dialAfter{};  // guarded by mu
  corekit::Error dialErr;          // guarded by mu: the failure the pause follows
};

}  // namespace redis
