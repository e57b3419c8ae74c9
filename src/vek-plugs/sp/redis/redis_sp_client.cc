/*
 * Joins a local subscriber hub to Redis publish and subscribe, using three threads that CheckStart
 * begins and Close joins. Pub hands a message to a bounded queue, and the send thread takes it
 * from there to the server; the receive thread carries incoming messages into the hub; the ping
 * thread keeps the status text fresh. startlk guards the life of the client and threads, mu the
 * status and the stop flags, and where both are held startlk is taken first. Close is final: a
 * later CheckStart does nothing.
 */
#include "vek-plugs/sp/redis/redis_sp_client.h"

#include <algorithm>
#include <chrono>
#include <utility>

#include "corekit/bytes.h"
#include "corekit/catch_panic.h"
#include "corekit/format.h"
#include "corekit/strmap.h"
#include "corekit/time_text.h"
#include "vek-plugs/sp/redis/client_settings.h"
#include "vek-plugs/sp/sputils/channel_cleaning.h"
#include "vek-plugs/sp/sputils/conf_map.h"

namespace redis {
namespace {

using sputils::kTopicNotify;
using sputils::kTopicNotifyExt;

constexpr auto kPubDeadline = std::chrono::seconds(1);
constexpr int64_t kPubQueueBytes = 4 << 20;
constexpr auto kPingEvery = std::chrono::seconds(60);
constexpr auto kPingCheck = std::chrono::milliseconds(500);
constexpr auto kFirstPingCheck = std::chrono::milliseconds(100);

// Gives redis.sp:1, redis.sp:2 and so on, unique in the process, so that Close stops the channel
// cleaning of its own hub only.
std::string nextOwnerID() {
  static std::atomic<int64_t> n{0};
  return "redis.sp:" + std::to_string(n.fetch_add(1) + 1);
}

bool isEventTopic(const std::string& topic) { return topic.rfind("evt/", 0) == 0; }

// Redis matches a topic against channel names itself (a glob) and says
// which topic each message came for, so the hub hands a message to that
// topic's subscribers alone: once, whatever other topics matched it too.
// The node's own events keep the hub's levels.
bool sameTopicOrEvent(const sputils::RouteLevels& pattern, const sputils::RouteLevels& topic) {
  if (!topic.empty() && topic[0] == "evt") return sputils::innerRouteIncludesTopic(pattern, topic);
  return pattern == topic;
}

// The payload of a Pub: bytes, or text as its bytes.
bool payloadOf(const corekit::Args& args, std::string& out) {
  if (args.empty()) return false;
  if (const auto* b = std::any_cast<corekit::Bytes>(&args[0])) {
    out.assign(b->view());
  } else if (const auto* s = std::any_cast<std::string>(&args[0])) {
    out = *s;
  } else {
    return false;
  }
  return true;
}

}  // namespace

RedisSpClient::RedisSpClient(const std::string& key) : RedisSpClient(sputils::KeyConfMap(key)) {}

// Members are initialised in the order the header declares them, and addr, options and
// pubQueueBytes must stay ahead of pub, queue and failures, which are built from them. A negative
// pub-queue-bytes becomes 0; without the setting the bound is 4 << 20 = 4194304 bytes.
RedisSpClient::RedisSpClient(const corekit::StrMap& m)
    : clientId(m.StringByName("clientid", "")),
      addr(m.StringByName("connstr", "")),
      options(OptionsOf(m, "connstr")),
      pubQueueBytes(std::max<int64_t>(0, m.IntByName("pub-queue-bytes", kPubQueueBytes))),
      ownerID(nextOwnerID()),
      ex(std::make_shared<sputils::Subscribe>(sputils::innerParseRoute, sameTopicOrEvent)),
      pub(options),
      queue(pubQueueBytes),
      failures("redis", "redis " + addr) {}

// The threads capture this, and destroying a joinable std::thread ends the process, so they are
// joined here at the latest.
RedisSpClient::~RedisSpClient() { Close(); }

std::shared_ptr<RedisClient> RedisSpClient::client() const {
  std::shared_lock lock(startlk);
  return cm;
}

// Takes mu itself, so the caller must not hold it.
void RedisSpClient::setStatus(std::string text) {
  std::lock_guard lock(mu);
  statusText = std::move(text);
}

corekit::Error RedisSpClient::CheckStart() {
  {
    std::unique_lock lock(startlk);
    if (startedflag.load() == 1 || closed) return {};
    setStatus(corekit::Sprintf("[%s]初始化RedisClient", corekit::NowString()));
    cm = std::make_shared<RedisClient>(options);
    {
      std::lock_guard l(mu);
      // Set before the receive thread starts: its last step clears the flag, and a later store
      // here would leave WaitDone waiting for good.
      working = true;
    }
    recvThread = std::thread([this] { corekit::DeferCatchPanic([this] { startWork(); }); });
    sendThread = std::thread([this] { corekit::DeferCatchPanic([this] { sendWork(); }); });
    pingThread = std::thread([this] { corekit::DeferCatchPanic([this] { checkPing(); }); });
    sputils::StartChannelCleaning(ownerID, ex);
    startedflag.store(1);
  }
  // Outside the lock: an event callback may publish through the node.
  ex->Pub(kTopicNotify, 0, corekit::MakeArgs(sputils::kMsgStarted));
  return {};
}

void RedisSpClient::startWork() {
  pub.Run([this](const std::string& pattern, const std::string& channel, const corekit::Bytes& payload) {
    ex->Pub(pattern, 0, corekit::MakeArgs(sputils::kMsgData, payload, channel));
  });
  std::lock_guard lock(mu);
  statusText = corekit::Sprintf("[%s]终止工作", corekit::NowString());
  working = false;
  cv.notify_all();
}

void RedisSpClient::sendWork() {
  PublishQueue::Item it;
  while (queue.Pop(it)) {
    auto c = client();
    if (!c) return;
    auto [reply, err] = c->Do({"PUBLISH", it.topic, it.data}, RedisClient::Clock::now() + kPubDeadline);
    if (err) {
      ex->Pub(kTopicNotify, 0,
              corekit::MakeArgs(sputils::kMsgFail, corekit::Errorf("pub:%s, err:%s", it.topic, err.Error())));
      continue;
    }
    // Read before the move below empties it.data.
    const auto n = static_cast<int64_t>(it.data.size());
    ex->Pub(kTopicNotifyExt, 0,
            corekit::MakeArgs(sputils::kMsgWritten, n, corekit::Bytes(std::move(it.data)), it.topic));
  }
}

void RedisSpClient::checkPing() {
  std::unique_lock lock(mu);
  if (cv.wait_for(lock, kFirstPingCheck, [this] { return stopPing; })) return;
  auto last = std::chrono::steady_clock::time_point::min();
  for (;;) {
    // mu is released here because startlk comes before mu elsewhere: Close and CheckStart take mu
    // while holding startlk. Ping also waits on the network, which must not block GetStatus.
    lock.unlock();
    {
      std::shared_lock started(startlk);
      if (startedflag.load() == 0) return;
    }
    auto now = std::chrono::steady_clock::now();
    std::string text;
    // The first round pings at once; testing for min() first also keeps now - last from
    // overflowing. Later rounds look every 500 ms and ping once more than 60 s have passed.
    if (last == std::chrono::steady_clock::time_point::min() || now - last > kPingEvery) {
      last = now;
      auto err = Ping();
      text = err ? corekit::Sprintf("[%s]Ping err:%s", corekit::NowString(), err.Error())
                 : corekit::Sprintf("[%s]Ping ok", corekit::NowString());
    }
    lock.lock();
    // A ping that ends after the work stopped leaves the stop's text.
    if (!text.empty() && working) statusText = std::move(text);
    if (cv.wait_for(lock, kPingCheck, [this] { return stopPing; })) return;
  }
}

corekit::Error RedisSpClient::Close() {
  std::thread recv, send, ping;
  {
    std::unique_lock lock(startlk);
    closed = true;
    if (startedflag.load() == 1) {
      startedflag.store(0);
      sputils::StopChannelCleaning(ownerID);
      if (auto err = cm->Close()) setStatus(corekit::Sprintf("[%s]停止出现异常:%s", corekit::NowString(), err.Error()));
      // A thread inside a command holds its own shared_ptr, so the client object outlives this
      // reset until that command returns.
      cm.reset();
    }
    pub.Close();
    queue.Close();
    send = std::move(sendThread);
    recv = std::move(recvThread);
    ping = std::move(pingThread);
  }
  {
    std::lock_guard lock(mu);
    stopPing = true;
    cv.notify_all();
  }
  // Joined without startlk, since the send and ping threads take it themselves and could otherwise
  // never end. On a second Close the handles are empty and nothing is joined.
  if (recv.joinable()) recv.join();
  if (send.joinable()) send.join();
  if (ping.joinable()) ping.join();
  return {};
}

void RedisSpClient::WaitDone() {
  std::unique_lock lock(mu);
  // Returns at once when the node was never started, as working begins false.
  cv.wait(lock, [this] { return !working; });
}

corekit::Error RedisSpClient::Ping() {
  auto c = client();
  if (!c) return corekit::NewError("invalid object");
  return c->Do({"PING"}).second;
}

int64_t RedisSpClient::Pub(const std::string& topic, int64_t, const corekit::Args& args) {
  if (!client()) {
    ex->Pub(kTopicNotify, 0,
            corekit::MakeArgs(sputils::kMsgFail, corekit::Errorf("pub:%s, err:%s", topic, "redis is nil")));
    return -1;
  }
  std::string data;
  // This -1 raises no event, unlike the missing client above.
  if (!payloadOf(args, data)) return -1;
  // The caller may be the stream this node is fed from: it never waits
  // for Redis, a full queue drops the message instead.
  if (!queue.Push({topic, std::move(data)})) {
    failures.Note("queue", corekit::Sprintf("发布队列已满(%d字节), 丢弃发往[%s]的消息", pubQueueBytes, topic));
    ex->Pub(kTopicNotify, 0,
            corekit::MakeArgs(sputils::kMsgFail, corekit::Errorf("pub:%s, err:%s", topic, "发布队列已满")));
    return 0;
  }
  return 1;
}

// Counts the subscribers again under patternMu instead of trusting the caller's result, because
// the hub was changed before the lock was taken. If one thread removes the last subscriber while
// another adds one, the call that runs last sees a count of 1 and subscribes, whichever thread it
// belongs to.
void RedisSpClient::syncPattern(const std::string& topic) {
  std::lock_guard lock(patternMu);
  if (ex->GetTopicSubCount(topic) > 0) {
    pub.PSubscribe(topic);
  } else {
    pub.PUnsubscribe(topic);
  }
}

void RedisSpClient::Sub(const std::string& id, const std::string& topic, subpub::SubCallback fn) {
  if (ex->Sub(id, topic, std::move(fn)) > 0 && !isEventTopic(topic)) syncPattern(topic);
}

bool RedisSpClient::Unsub(const std::string& id, const std::string& topic) {
  const int64_t left = ex->Unsub(id, topic).first;
  if (left >= 0 && !isEventTopic(topic)) syncPattern(topic);
  return true;
}

std::string RedisSpClient::GetStatus(const corekit::Args&) {
  std::string text;
  {
    std::lock_guard lock(mu);
    text = statusText;
  }
  // The Ping above goes over the command connection: the subscription's
  // own state is said apart.
  if (std::string health = pub.Health(); !health.empty()) text += ", " + health;
  if (const int64_t dropped = queue.Dropped(); dropped > 0) text += corekit::Sprintf(", 发布丢弃:%d", dropped);
  return corekit::Sprintf("%s,%s,ex:%s", addr, text, ex->Status());
}

std::any RedisSpClient::ConvertArgs(int64_t, const corekit::StrMap&) { return {}; }

void RegisterSpRedis() {
  sputils::RegisterSpType({"sp.redis"},
                          {"connstr", "user", "pass", "clientid", "reply-max-bytes", "reply-max-elements",
                           "reply-max-depth", "command-timeout-ms", "pub-queue-bytes", "connrand"},
                          sputils::ListedKeys(WithTuningKeys({"connstr", "user", "pass", "clientid", "connrand", "pub-queue-bytes"})),
                          [](const std::string& key) {
                            // std::any_cast matches the exact type stored, so the pointer is
                            // turned into an ObjectPtr first. The node starts its threads only in
                            // CheckStart.
                            return std::any(corekit::ObjectPtr(std::make_shared<RedisSpClient>(key)));
                          });
}

}  // namespace redis
