#include "vek-plugs/sp/redis/pattern_subscription.h"

#include <fcntl.h>
#include <hiredis/hiredis.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <memory>
#include <vector>

#include "corekit/format.h"
#include "corekit/time_text.h"
#include "hux/goutils/hnet/redial_policy.h"

namespace redis {
namespace {

void appendCommand(std::string& out, const std::vector<std::string>& argv) { out += FormatCommand(argv); }

std::string text(const redisReply* r) { return std::string(r->str ? r->str : "", r->len); }

bool isMessage(const redisReply* r) {
  if (r->type != REDIS_REPLY_ARRAY || r->elements != 4) return false;
  for (size_t i = 0; i < 4; i++) {
    if (r->element[i]->type != REDIS_REPLY_STRING) return false;
  }
  return text(r->element[0]) == "pmessage";
}

// A reply the subscription may get: its login's OK, a PONG before any
// pattern, and once subscribed the (un)subscription counts, messages and
// pongs in their array forms.
bool expected(const redisReply* r, bool authPending) {
  if (r->type == REDIS_REPLY_STATUS) {
    const std::string_view s(r->str, r->len);
    return (authPending && s == "OK") || s == "PONG";
  }
  if (r->type != REDIS_REPLY_ARRAY || r->elements < 2 || r->element[0]->type != REDIS_REPLY_STRING) return false;
  const std::string_view kind(r->element[0]->str, r->element[0]->len);
  if (kind == "pong") return r->elements == 2;
  if (kind == "psubscribe" || kind == "punsubscribe") return r->elements == 3 && r->element[2]->type == REDIS_REPLY_INTEGER;
  return isMessage(r);
}

}  // namespace

PatternSubscription::PatternSubscription(ClientOptions opts)
    : opts(std::move(opts)),
      wakeFd(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)),
      failures("redis", "redis " + this->opts.addr) {}

PatternSubscription::~PatternSubscription() { ::close(wakeFd); }

void PatternSubscription::wake() {
  const uint64_t one = 1;
  (void)!::write(wakeFd, &one, sizeof one);
}

void PatternSubscription::PSubscribe(const std::string& pattern) {
  {
    std::lock_guard lock(mu);
    if (!wanted.insert(pattern).second) return;
  }
  wake();
}

void PatternSubscription::PUnsubscribe(const std::string& pattern) {
  {
    std::lock_guard lock(mu);
    if (wanted.erase(pattern) == 0) return;
  }
  wake();
}

void PatternSubscription::Close() { closing.Cancel(); }

// Patterns held, for the log: what a break costs is what they miss.
std::string PatternSubscription::wantedText() const {
  std::string out;
  std::lock_guard lock(mu);
  for (const std::string& p : wanted) out += (out.empty() ? "" : ",") + p;
  return out;
}

void PatternSubscription::broke(const std::string& why) {
  std::string text = corekit::Sprintf("[%s]订阅连接%s", corekit::NowString(), why);
  bool first = false;
  {
    std::lock_guard lock(mu);
    lastBreak = std::move(text);
    first = !std::exchange(down, true);
    if (first) downSince = corekit::SteadyNow();
  }
  // Redis keeps no backlog: whatever is published to the patterns until a
  // connection serves again is lost.
  failures.Note(why.substr(0, why.find(':')),
                corekit::Sprintf("订阅连接%s, 恢复之前发布到[%s]的消息将丢失", why, wantedText()));
}

void PatternSubscription::restored() {
  corekit::Duration gone = 0;
  {
    std::lock_guard lock(mu);
    if (!std::exchange(down, false)) return;
    gone = std::chrono::duration_cast<std::chrono::nanoseconds>(corekit::SteadyNow() - downSince).count();
  }
  failures.Note("restored", corekit::Sprintf("订阅连接已恢复, 中断%dms, 其间发布到[%s]的消息已丢失",
                                             static_cast<int64_t>(gone / corekit::Millisecond), wantedText()));
}

std::string PatternSubscription::Health() const {
  std::lock_guard lock(mu);
  if (lastBreak.empty()) return "";
  return lastBreak + (down ? ", 重新连接中" : ", 已重新订阅");
}

void PatternSubscription::Run(const MessageFunc& fn) {
  // broke() reports each failure; the policy only paces the dials, so that
  // a peer that drops or answers garbage cannot make a hot loop of them.
  hnet::RedialPolicy redial("redis", "redis " + opts.addr);
  for (corekit::Duration wait = 0; !closing.Cancelled(); wait = redial.Next()) {
    if (wait > 0) {
      pollfd p{closing.WakeFd(), POLLIN, 0};
      const auto ms = std::chrono::ceil<std::chrono::milliseconds>(std::chrono::nanoseconds(wait));
      ::poll(&p, 1, static_cast<int>(ms.count()));
      if (closing.Cancelled()) return;
    }
    auto [fd, err] = vnet::DialTcp(opts.addr, vnet::kDialTimeout, &closing);
    if (err) {
      if (!closing.Cancelled()) broke("失败:" + err.Error());
      continue;
    }
    redial.Connected();
    const End end = serve(fd, fn);
    ::close(fd);
    if (end == End::kClosing) return;
  }
}

PatternSubscription::End PatternSubscription::serve(int fd, const MessageFunc& fn) {
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
  ReplyReader reader(opts.bounds);
  std::string out;
  if (!opts.pass.empty()) {
    std::vector<std::string> auth{"AUTH"};
    if (!opts.user.empty()) auth.push_back(opts.user);
    auth.push_back(opts.pass);
    appendCommand(out, auth);
  }
  bool authPending = !opts.pass.empty();  // its OK is the first reply
  std::set<std::string> sent;
  bool answered = false;
  auto broken = [&] {
    broke("断开");
    return answered ? End::kLost : End::kFailed;
  };
  // Counted as a failure, so the redial backs off: the same peer is
  // likely to send the same again.
  auto refused = [&](const corekit::Error& err) {
    broke("回复无效:" + err.Error());
    return End::kFailed;
  };
  using Clock = std::chrono::steady_clock;
  const auto idle = std::chrono::nanoseconds(idlePing);
  auto heard = Clock::now();
  bool pinging = false;
  char buf[16384];
  for (;;) {
    // Silence past idlePing earns a PING; silence as long again after it
    // means nothing comes through any more.
    auto due = heard + (pinging ? 2 * idle : idle);
    if (Clock::now() >= due) {
      if (pinging) {
        broke(corekit::Sprintf("无响应:PING %dms未回复", static_cast<int64_t>(idlePing / corekit::Millisecond)));
        return End::kLost;
      }
      appendCommand(out, {"PING"});
      pinging = true;
      due = heard + 2 * idle;
    }
    std::vector<std::string> add{"PSUBSCRIBE"}, drop{"PUNSUBSCRIBE"};
    {
      std::lock_guard lock(mu);
      std::set_difference(wanted.begin(), wanted.end(), sent.begin(), sent.end(), std::back_inserter(add));
      std::set_difference(sent.begin(), sent.end(), wanted.begin(), wanted.end(), std::back_inserter(drop));
      sent = wanted;
    }
    if (add.size() > 1) appendCommand(out, add);
    if (drop.size() > 1) appendCommand(out, drop);

    pollfd p[3] = {{fd, static_cast<short>(POLLIN | (out.empty() ? 0 : POLLOUT)), 0},
                   {wakeFd, POLLIN, 0},
                   {closing.WakeFd(), POLLIN, 0}};
    const auto waitMs = std::chrono::ceil<std::chrono::milliseconds>(due - Clock::now()).count();
    if (::poll(p, 3, static_cast<int>(std::max<int64_t>(waitMs, 0))) < 0 && errno != EINTR) return broken();
    if (p[2].revents != 0) return End::kClosing;
    if (p[1].revents != 0) {
      uint64_t n = 0;
      (void)!::read(wakeFd, &n, sizeof n);
    }
    if ((p[0].revents & POLLOUT) != 0) {
      ssize_t n = ::send(fd, out.data(), out.size(), MSG_NOSIGNAL);
      if (n < 0 && errno != EAGAIN && errno != EINTR) return broken();
      if (n > 0) out.erase(0, static_cast<size_t>(n));
    }
    if ((p[0].revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
    ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n == 0) return broken();
    if (n < 0) {
      if (errno == EAGAIN || errno == EINTR) continue;
      return broken();
    }
    // A reply past its bounds, or garbage, ends the connection: the
    // stream is out of step, and a fresh one subscribes anew.
    if (auto err = reader.Feed(buf, static_cast<size_t>(n))) return refused(err);
    for (;;) {
      auto [r, err] = reader.Next();
      if (err) return refused(err);
      if (!r) break;
      // Only a whole reply counts as heard: a peer that trickles bytes
      // without ever finishing one is as silent as a frozen one.
      heard = Clock::now();
      pinging = false;
      // A refused login (or any refusal) leaves the patterns unserved.
      if (r->type == REDIS_REPLY_ERROR) return broken();
      if (!expected(r.get(), authPending)) return refused(corekit::NewError("redis: unexpected reply to the subscription"));
      authPending = false;
      if (!answered) restored();
      answered = true;
      if (isMessage(r.get())) {
        fn(text(r->element[1]), text(r->element[2]), corekit::Bytes(r->element[3]->str, r->element[3]->len));
      }
    }
  }
}

}  // namespace redis
