// RedisSpClient: the stream object of "sp.redis". Pub queues a PUBLISH to
// the channel named by the topic and returns at once; the node's sender
// thread sends them in order (1 s deadline each). Sub adds a local subscriber
// on the wildcard hub and, for the first subscriber of a topic, a
// PSUBSCRIBE of the topic on the node's subscription connection, which
// Unsub of the last one takes back. Topics beginning "evt/" stay local.
// A topic is a Redis channel pattern; every message received is handed,
// as (0, payload bytes, channel), to the subscribers of the topic it came
// for (exactly that topic, once), on the receive thread, in arrival order.
//
// On its hub: "evt/notify" (5) at the first CheckStart, (7, error) after a
// failed or dropped publish; "evt/notifyext" (9, count, bytes, topic)
// after each successful one. A lost connection comes back by itself (commands dial
// anew; the subscription reconnects and subscribes its patterns again)
// and raises no event: the ping status (every 60 s) shows it.
//
// Settings: "connstr", "user", "pass", "clientid" (kept), "connrand",
// "pub-queue-bytes" (the bound of the publish queue), and the reply
// bounds and command deadline of client_settings.h.
// Thread-safe; made by the node store of RegisterSpRedis.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <thread>

#include "corekit/capabilities.h"
#include "corekit/error.h"
#include "corekit/object.h"
#include "corekit/strmap.h"
#include "corekit/subpub/subpub.h"
#include "vek-plugs/sp/redis/pattern_subscription.h"
#include "vek-plugs/sp/redis/publish_queue.h"
#include "vek-plugs/sp/redis/redis_client.h"
#include "vek-plugs/sp/sputils/sp_object.h"
#include "vek-plugs/sp/sputils/subscribe.h"

namespace redis {

class RedisSpClient : public corekit::Object,
                      public subpub::ISubPub,
                      public corekit::CheckEngineStarter,
                      public corekit::StatuGetter,
                      public corekit::Closer,
                      public sputils::ArgsConverter,
                      public sputils::DoneWaiter {
 public:
  // The settings from a canonical key text (URL-form).
  explicit RedisSpClient(const std::string& key);
  ~RedisSpClient() override;
  RedisSpClient(const RedisSpClient&) = delete;
  RedisSpClient& operator=(const RedisSpClient&) = delete;

  // Once: the client, the receive and send threads, (5), the ping thread.
  corekit::Error CheckStart() override;
  // Closes the client, the subscription and the queue (what it holds is
  // dropped) and joins the threads.
  corekit::Error Close() override;
  void WaitDone() override;

  // 1 once queued; 0 when the queue is full (the message is dropped and
  // counted), -1 without a started client or a payload. Never waits.
  int64_t Pub(const std::string& topic, int64_t max, const corekit::Args& args) override;
  void Sub(const std::string& id, const std::string& topic, subpub::SubCallback fn) override;
  // Always true.
  bool Unsub(const std::string& id, const std::string& topic) override;
  // "<connstr>,<status>,ex:<hub status>", the subscription's Health after
  // status when it has broken.
  std::string GetStatus(const corekit::Args& args) override;
  std::any ConvertArgs(int64_t code, const corekit::StrMap& conf) override;
  // PING without deadline; "invalid object" without a client.
  corekit::Error Ping();

 private:
  explicit RedisSpClient(const corekit::StrMap& settings);
  std::shared_ptr<RedisClient> client() const;
  void setStatus(std::string text);
  // After a change of the topic's local subscribers: the topic's pattern
  // is held exactly while it has some.
  void syncPattern(const std::string& topic);
  void startWork();
  void sendWork();
  void checkPing();

  const std::string clientId, addr;
  const ClientOptions options;
  const int64_t pubQueueBytes;
  const std::string ownerID;  // of the hub's channel cleaning
  const std::shared_ptr<sputils::Subscribe> ex;
  PatternSubscription pub;
  PublishQueue queue;
  utils::FailureTally failures;

  mutable std::shared_mutex startlk;
  std::atomic<int32_t> startedflag{0};
  bool closed = false;               // guarded by startlk
  std::shared_ptr<RedisClient> cm;   // guarded by startlk
  std::thread recvThread, sendThread, pingThread;  // guarded by startlk

  std::mutex patternMu;  // orders the pattern changes of Sub and Unsub

  mutable std::mutex mu;
  std::condition_variable cv;
  bool working = false;    // guarded by mu: the receive loop runs
  bool stopPing = false;   // guarded by mu
  std::string statusText;  // guarded by mu
};

// Registers "sp.redis" (key "connstr", "user", "pass", "clientid",
// "connrand"). Called by RegisterRedis.
void RegisterSpRedis();

}  // namespace redis
