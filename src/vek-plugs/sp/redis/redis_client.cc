#include "vek-plugs/sp/redis/redis_client.h"

#include <hiredis/hiredis.h>

#include <fcntl.h>
#include <poll.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>

#include "corekit/clock.h"
#include "corekit/format.h"
#include "vekbase/core/vnet/dial.h"

namespace redis {

const corekit::Error& ErrNil = corekit::NewProcessError("redis: nil");
const corekit::Error& ErrDeadline = corekit::NewProcessError("redis: deadline exceeded");
const corekit::Error& ErrClosed = corekit::NewProcessError("redis: client is closed");

namespace {

using Clock = RedisClient::Clock;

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
      out.elements.reserve(r->elements);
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
bool idleConnOk(int fd) {
  pollfd p{fd, POLLIN, 0};
  return ::poll(&p, 1, 0) == 0;
}

// Waits until the descriptor is ready for events; false once the
// deadline passed. An error shows in the read or write that follows.
bool waitReady(int fd, short events, Clock::time_point deadline) {
  for (;;) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return false;
    pollfd p{fd, events, 0};
    const int n = ::poll(&p, 1, static_cast<int>(std::min<int64_t>(left, 60000)));
    if (n > 0 || (n < 0 && errno != EINTR)) return true;
  }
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

std::string FormatCommand(const std::vector<std::string>& argv) {
  std::vector<const char*> ptrs;
  std::vector<size_t> lens;
  for (const auto& a : argv) {
    ptrs.push_back(a.data());
    lens.push_back(a.size());
  }
  char* cmd = nullptr;
  const int n = redisFormatCommandArgv(&cmd, static_cast<int>(argv.size()), ptrs.data(), lens.data());
  std::string out;
  if (n > 0) out.assign(cmd, static_cast<size_t>(n));
  redisFreeCommand(cmd);
  return out;
}

struct RedisClient::Conn {
  Conn(int fd, const ReplyBounds& bounds) : fd(fd), reader(bounds) {}
  ~Conn() { ::close(fd); }
  const int fd;
  ReplyReader reader;
  bool heard = false;  // the peer has sent something
};

RedisClient::RedisClient(ClientOptions o)
    : opts(std::move(o)), failures("redis", "redis " + opts.addr), redial("redis", "redis " + opts.addr) {}

RedisClient::~RedisClient() { Close(); }

corekit::Error RedisClient::Close() {
  std::vector<ConnPtr> drop;
  {
    std::lock_guard lock(mu);
    closed = true;
    drop.swap(idle);
  }
  return {};
}

std::string RedisClient::String() const {
  return corekit::Sprintf("addr=%s&user=%s&pass=%s", opts.addr, opts.user, opts.pass.empty() ? "" : "****");
}

void RedisClient::dialFailed(const std::string& cause, const corekit::Error& err) {
  const corekit::Duration pause = cause.empty() ? redial.Next() : redial.Failed(cause, err.Error());
  std::lock_guard lock(mu);
  up = false;
  probing = false;
  dialAfter = corekit::SteadyNow() + std::chrono::nanoseconds(pause);
  dialErr = err;
}

void RedisClient::dialServed() {
  {
    std::lock_guard lock(mu);
    probing = false;
    if (std::exchange(up, true)) return;
  }
  redial.Connected();
}

void RedisClient::probeEnded() {
  std::lock_guard lock(mu);
  probing = false;
}

std::pair<RedisClient::ConnPtr, corekit::Error> RedisClient::dial(Clock::time_point deadline) {
  std::string host;
  int port = 0;
  if (!splitAddr(opts.addr, host, port)) return {nullptr, corekit::Errorf("redis: invalid address %q", opts.addr)};
  {
    // After a failure one dial at a time tries the peer again; the others
    // fail as it did meanwhile.
    std::lock_guard lock(mu);
    if (corekit::SteadyNow() < dialAfter || (!up && probing)) return {nullptr, dialErr};
    probing = !up;
  }
  const auto left = std::min<Clock::duration>(deadline - Clock::now(), kDialTimeout);
  if (left <= Clock::duration::zero()) {
    probeEnded();
    return {nullptr, ErrDeadline};
  }
  const std::string target = (host.find(':') == std::string::npos ? host : "[" + host + "]") + ":" + std::to_string(port);
  auto [fd, err] = vnet::DialTcp(target, std::chrono::duration_cast<std::chrono::nanoseconds>(left).count());
  if (err) {
    corekit::Error failed = corekit::NewError(corekit::Sprintf("dial %s: %s", opts.addr, err.Error()));
    dialFailed("dial", failed);
    return {nullptr, failed};
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
  auto c = std::make_unique<Conn>(fd, opts.bounds);
  if (!opts.pass.empty()) {
    std::vector<std::string> auth{"AUTH"};
    if (!opts.user.empty()) auth.push_back(opts.user);
    auth.push_back(opts.pass);
    Fault fault = Fault::kNone;
    if (auto [reply, aerr] = run(*c, auth, deadline, fault); aerr) {
      // Refused or dropped, asking again gets the same; a deadline of the
      // caller's is no fault of the peer's.
      if (fault != Fault::kTimedOut || c->heard) {
        dialFailed("auth", aerr);
      } else {
        probeEnded();
      }
      return {nullptr, aerr};
    }
  }
  return {std::move(c), corekit::Error()};
}

std::pair<RedisClient::ConnPtr, corekit::Error> RedisClient::take(Clock::time_point deadline, bool& reused) {
  for (;;) {
    ConnPtr c;
    {
      std::lock_guard lock(mu);
      if (closed) return {nullptr, ErrClosed};
      if (idle.empty()) break;
      c = std::move(idle.back());
      idle.pop_back();
    }
    if (idleConnOk(c->fd)) {
      reused = true;
      return {std::move(c), corekit::Error()};
    }
  }
  reused = false;
  return dial(deadline);
}

void RedisClient::put(ConnPtr c) {
  std::lock_guard lock(mu);
  if (!closed && idle.size() < kMaxIdle) idle.push_back(std::move(c));
}

std::pair<Reply, corekit::Error> RedisClient::run(Conn& c, const std::vector<std::string>& argv,
                                                  Clock::time_point deadline, Fault& fault) {
  auto failed = [&](Fault f, corekit::Error err) -> std::pair<Reply, corekit::Error> {
    fault = f;
    if (f == Fault::kTimedOut) {
      failures.Note("deadline", corekit::Sprintf("%s: %s", argv.at(0), err.Error()));
    } else if (f == Fault::kRefused) {
      failures.Note("reply", corekit::Sprintf("%s: %s, 连接已断开", argv.at(0), err.Error()));
    }
    return {{}, std::move(err)};
  };
  const std::string cmd = FormatCommand(argv);
  for (size_t off = 0; off < cmd.size();) {
    if (!waitReady(c.fd, POLLOUT, deadline)) return failed(Fault::kTimedOut, ErrDeadline);
    const ssize_t n = ::send(c.fd, cmd.data() + off, cmd.size() - off, MSG_NOSIGNAL);
    if (n < 0 && errno != EAGAIN && errno != EINTR) return failed(Fault::kBroken, corekit::NewError(vnet::ErrnoText(errno)));
    if (n > 0) off += static_cast<size_t>(n);
  }
  char buf[16384];
  ReplyPtr r;
  for (;;) {
    auto [next, err] = c.reader.Next();
    if (err) return failed(Fault::kRefused, err);
    if (next) {
      r = std::move(next);
      break;
    }
    if (!waitReady(c.fd, POLLIN, deadline)) return failed(Fault::kTimedOut, ErrDeadline);
    const ssize_t n = ::recv(c.fd, buf, sizeof buf, 0);
    if (n == 0) return failed(Fault::kBroken, corekit::NewError("EOF"));
    if (n < 0) {
      if (errno == EAGAIN || errno == EINTR) continue;
      return failed(Fault::kBroken, corekit::NewError(vnet::ErrnoText(errno)));
    }
    c.heard = true;
    if (auto ferr = c.reader.Feed(buf, static_cast<size_t>(n))) return failed(Fault::kRefused, ferr);
  }
  if (r->type == REDIS_REPLY_ERROR) return {{}, corekit::NewError(std::string(r->str, r->len))};
  if (r->type == REDIS_REPLY_NIL) return {{}, ErrNil};
  return {convert(r.get()), {}};
}

std::pair<Reply, corekit::Error> RedisClient::Do(const std::vector<std::string>& argv, Clock::time_point deadline) {
  if (deadline == Clock::time_point::max()) deadline = Clock::now() + opts.commandTimeout;
  // A pooled connection may break under a command although it looked
  // alive when taken; a command that is safe to repeat is tried once more
  // on a fresh connection.
  for (int attempt = 0;; attempt++) {
    bool reused = false;
    auto [c, err] = take(deadline, reused);
    if (err) return {{}, err};
    Fault fault = Fault::kNone;
    auto out = run(*c, argv, deadline, fault);
    if (fault == Fault::kNone) {
      if (!reused) dialServed();
      put(std::move(c));
      return out;
    }
    // A fresh connection the peer dropped, garbled or trickled on paces
    // the dials; one that stayed silent within the caller's deadline (a
    // blocking pop) or a reused one that broke (a restart) does not.
    // Refusals and deadlines are logged by run already.
    if (!reused && (fault != Fault::kTimedOut || c->heard)) {
      dialFailed(fault == Fault::kBroken ? "conn" : "", out.second);
    } else if (!reused) {
      probeEnded();
    }
    if (fault != Fault::kBroken || !reused || attempt > 0 || !repeatable(argv)) return out;
  }
}

}  // namespace redis
