#include "vek-plugs/sp/redis/redis_client.h"

#include <hiredis/hiredis.h>

#include <poll.h>
#include <strings.h>
#include <sys/time.h>

#include <cerrno>

#include "corekit/format.h"
#include "vekbase/core/vnet/dial.h"

namespace redis {

const corekit::Error& ErrNil = corekit::NewProcessError("redis: nil");
const corekit::Error& ErrDeadline = corekit::NewProcessError("redis: deadline exceeded");
const corekit::Error& ErrClosed = corekit::NewProcessError("redis: client is closed");

namespace {

using Clock = RedisClient::Clock;

// Time left until the deadline, capped; false when nothing is left.
bool timeLeft(Clock::time_point deadline, std::chrono::milliseconds cap, timeval& tv) {
  auto now = Clock::now();
  if (deadline <= now) return false;
  auto left = std::chrono::duration_cast<std::chrono::microseconds>(deadline - now);
  if (left > cap) left = cap;
  if (left.count() == 0) left = std::chrono::microseconds(1);
  tv.tv_sec = static_cast<time_t>(left.count() / 1000000);
  tv.tv_usec = static_cast<suseconds_t>(left.count() % 1000000);
  return true;
}

Reply convert(const redisReply* r) {
  Reply out;
  switch (r->type) {
    case REDIS_REPLY_STATUS:
      out.kind = Reply::kStatus;
      out.str.assign(r->str, r->len);
      break;
    case REDIS_REPLY_STRING:
      out.kind = Reply::kString;
      out.str.assign(r->str, r->len);
      break;
    case REDIS_REPLY_INTEGER:
      out.kind = Reply::kInteger;
      out.integer = r->integer;
      break;
    case REDIS_REPLY_ARRAY:
      out.kind = Reply::kArray;
      for (size_t i = 0; i < r->elements; i++) out.elements.push_back(convert(r->element[i]));
      break;
    default:
      break;
  }
  return out;
}

// The dialer's reading of the address, so that the command client and the
// subscription reach one verdict on one setting.
bool splitAddr(const std::string& addr, std::string& host, int& port) {
  std::string portText;
  if (!vnet::SplitHostPort(addr, host, portText)) return false;
  if (host.empty()) host = "127.0.0.1";
  port = vnet::ParsePort(portText);
  return port != 0;
}

// An idle connection has nothing to read: anything there (the server's
// close, above all) means it is out of use.
bool idleConnOk(const redisContext* c) {
  pollfd p{c->fd, POLLIN, 0};
  return ::poll(&p, 1, 0) == 0;
}

// Commands that change nothing (or, like SCRIPT LOAD, give the same result
// however often they run): a reply lost with its connection can be asked
// for again. Anything else may have run already and is not sent twice.
bool repeatable(const std::vector<std::string>& argv) {
  static const char* const kNames[] = {"PING",      "GET",     "HGET",   "KEYS",   "SCARD",
                                       "SISMEMBER", "SMEMBERS", "LLEN",  "LRANGE", "SCRIPT"};
  if (argv.empty()) return false;
  for (const char* n : kNames) {
    if (strcasecmp(argv[0].c_str(), n) == 0) return true;
  }
  return false;
}

}  // namespace

RedisClient::~RedisClient() { Close(); }

corekit::Error RedisClient::Close() {
  std::vector<redisContext*> drop;
  {
    std::lock_guard lock(mu);
    closed = true;
    drop.swap(idle);
  }
  for (auto* c : drop) redisFree(c);
  return {};
}

std::string RedisClient::String() const {
  return corekit::Sprintf("addr=%s&user=%s&pass=%s", opts.addr, opts.user, opts.pass.empty() ? "" : "****");
}

std::pair<redisContext*, corekit::Error> RedisClient::dial(Clock::time_point deadline) {
  std::string host;
  int port = 0;
  if (!splitAddr(opts.addr, host, port)) return {nullptr, corekit::Errorf("redis: invalid address %q", opts.addr)};
  timeval tv{};
  if (!timeLeft(deadline, kDialTimeout, tv)) return {nullptr, ErrDeadline};
  redisContext* c = redisConnectWithTimeout(host.c_str(), port, tv);
  if (c == nullptr) return {nullptr, corekit::NewError("redis: out of memory")};
  if (c->err) {
    auto err = corekit::NewError(corekit::Sprintf("dial %s: %s", opts.addr, c->errstr));
    redisFree(c);
    return {nullptr, err};
  }
  if (!opts.pass.empty()) {
    std::vector<std::string> auth{"AUTH"};
    if (!opts.user.empty()) auth.push_back(opts.user);
    auth.push_back(opts.pass);
    Fault fault = Fault::kNone;
    auto [reply, err] = run(c, auth, deadline, fault);
    if (err) {
      redisFree(c);
      return {nullptr, err};
    }
  }
  return {c, {}};
}

std::pair<redisContext*, corekit::Error> RedisClient::take(Clock::time_point deadline, bool& reused) {
  for (;;) {
    redisContext* c = nullptr;
    {
      std::lock_guard lock(mu);
      if (closed) return {nullptr, ErrClosed};
      if (idle.empty()) break;
      c = idle.back();
      idle.pop_back();
    }
    if (idleConnOk(c)) {
      reused = true;
      return {c, {}};
    }
    redisFree(c);
  }
  reused = false;
  return dial(deadline);
}

void RedisClient::put(redisContext* c) {
  {
    std::lock_guard lock(mu);
    if (!closed && idle.size() < kMaxIdle) {
      idle.push_back(c);
      return;
    }
  }
  redisFree(c);
}

std::pair<Reply, corekit::Error> RedisClient::run(redisContext* c, const std::vector<std::string>& argv,
                                                  Clock::time_point deadline, Fault& fault) {
  timeval tv{};
  if (!timeLeft(deadline, kIOTimeout, tv)) {
    fault = Fault::kTimedOut;
    return {{}, ErrDeadline};
  }
  redisSetTimeout(c, tv);
  std::vector<const char*> ptrs;
  std::vector<size_t> lens;
  for (const auto& a : argv) {
    ptrs.push_back(a.data());
    lens.push_back(a.size());
  }
  errno = 0;
  auto* r = static_cast<redisReply*>(redisCommandArgv(c, static_cast<int>(argv.size()), ptrs.data(), lens.data()));
  if (r == nullptr) {
    bool timedOut = c->err == REDIS_ERR_IO && (errno == EAGAIN || errno == EWOULDBLOCK);
    if (timedOut || Clock::now() >= deadline) {
      fault = Fault::kTimedOut;
      return {{}, ErrDeadline};
    }
    fault = Fault::kBroken;
    return {{}, corekit::NewError(c->errstr[0] ? c->errstr : "EOF")};
  }
  std::pair<Reply, corekit::Error> out;
  if (r->type == REDIS_REPLY_ERROR) {
    out.second = corekit::NewError(std::string(r->str, r->len));
  } else if (r->type == REDIS_REPLY_NIL) {
    out.second = ErrNil;
  } else {
    out.first = convert(r);
  }
  freeReplyObject(r);
  return out;
}

std::pair<Reply, corekit::Error> RedisClient::Do(const std::vector<std::string>& argv, Clock::time_point deadline) {
  // A pooled connection may break under a command although it looked
  // alive when taken; a command that is safe to repeat is tried once more
  // on a fresh connection.
  for (int attempt = 0;; attempt++) {
    bool reused = false;
    auto [c, err] = take(deadline, reused);
    if (err) return {{}, err};
    Fault fault = Fault::kNone;
    auto out = run(c, argv, deadline, fault);
    if (fault == Fault::kNone) {
      put(c);
      return out;
    }
    redisFree(c);
    if (fault == Fault::kTimedOut || !reused || attempt > 0 || !repeatable(argv)) return out;
  }
}

}  // namespace redis
