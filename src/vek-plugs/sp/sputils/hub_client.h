// HubClient: what the broker clients (Kafka, MQTT 3.1.1, MQTT 5) share
// between their local subscribers and the broker: the local wildcard hub,
// the subscription table (remote topic -> entry) and the one command
// worker that alone subscribes and unsubscribes at the broker. Sub and
// Unsub only mark the table and queue a command (waiting at most 100 ms
// for room); the worker examines the whole table after every 10 s without
// a command, so a dropped command or a failed request is made up later.
//
// A node derives from it, supplies the broker steps and, under startlk
// held for writing, calls startWorker from its CheckStart and stopWorker
// from its Close; after releasing startlk its Close calls joinWorker.
//
// Thread-safe. Events: "evt/notify" (6, "%s sub succ"), (6, "%s unsub
// succ"), (7, error) of a failed broker request.
#pragma once

#include <any>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "corekit/args.h"
#include "corekit/capabilities.h"
#include "corekit/error.h"
#include "corekit/object.h"
#include "corekit/subpub/subpub.h"
#include "corekit/tasks/bounded_chan.h"
#include "corekit/time.h"
#include "vek-plugs/sp/sputils/sp_object.h"
#include "vek-plugs/sp/sputils/subscribe.h"

namespace sputils {

// A broker-side handle of one topic (the Kafka node's partition consumer).
class TopicHandle {
 public:
  virtual ~TopicHandle() = default;
  virtual corekit::Error Close() = 0;
};

// One table entry. state: 0 subscribed, 1 subscribe pending, 2
// unsubscribe pending.
struct suboption {
  std::string topic;
  uint8_t qos = 0;
  uint8_t state = 0;
  std::shared_ptr<TopicHandle> sub;
};

// Command actions; 0 stops the worker.
enum HubCmdAction : uint8_t {
  kCmdStop = 0,
  kCmdSubList = 1,
  kCmdUnsubList = 2,
  kCmdTopicCheck = 3,
  kCmdTableCheck = 4,
};

struct hubcmd {
  uint8_t action = kCmdStop;
  std::any data;  // std::vector<suboption>, std::vector<std::string> or std::string
};

// Every broker client offers these capabilities; the nodes supply Pub,
// CheckStart, Close, GetStatus and ConvertArgs.
class HubClient : public corekit::Object,
                  public subpub::ISubPub,
                  public corekit::CheckEngineStarter,
                  public corekit::StatuGetter,
                  public corekit::Closer,
                  public ArgsConverter,
                  public DoneWaiter {
 public:
  // How the node's table differs: the QoS Sub writes, whether the last
  // Unsub adds an entry that is missing (MQTT) or only marks one (Kafka),
  // whether broker removal closes handles instead of asking the broker
  // (Kafka), and whether sub results go to the status text (MQTT).
  struct Rules {
    uint8_t subQos = 0;
    bool unsubAddsEntry = true;
    bool handleRemoval = false;
    bool subStatusTexts = true;
  };

  explicit HubClient(Rules rules);
  virtual ~HubClient();
  HubClient(const HubClient&) = delete;
  HubClient& operator=(const HubClient&) = delete;

  void Sub(const std::string& id, const std::string& topic, subpub::SubCallback fn) override;
  bool Unsub(const std::string& id, const std::string& topic) override;
  int64_t TopicL();
  // Blocks until the worker (and the node's other counted threads) ended.
  void WaitDone() override;

  std::shared_ptr<Subscribe> Hub() const { return ex; }
  std::string StatusText();

  // The worker's idle period; REQUIRES: before CheckStart.
  corekit::Duration idledura = 10 * corekit::Second;

 protected:
  // The node's broker steps, called on the worker only. subscribeAtBroker
  // may fill each element's handle (kept by the table on success).
  virtual corekit::Error subscribeAtBroker(std::vector<suboption>& lst) = 0;
  virtual corekit::Error unsubscribeAtBroker(const std::vector<std::string>& topics) = 0;
  // Runs first in every table check; an error ends the check.
  virtual corekit::Error checkTable() { return {}; }

  // REQUIRES: startlk held for writing.
  void startWorker();
  void stopWorker();
  // After Close released startlk; returns at once on the worker itself.
  void joinWorker();
  // MQTT connection up: pending removals dropped, subscribed entries
  // pending again; then a table check is queued.
  void reset4Connected();
  corekit::Error pushcmd(hubcmd cmd);

  void notify(const corekit::Args& args);
  void setStatus(const std::string& msg);  // "[time]" put in front
  // The handle the table holds for topic, if any.
  std::shared_ptr<TopicHandle> tableHandle(const std::string& topic);

  // Threads besides the worker that WaitDone waits for.
  void threadStarted();
  void threadEnded();

  std::shared_mutex startlk;
  std::atomic<int32_t> startedflag{0};  // written under startlk
  const std::shared_ptr<Subscribe> ex;
  const std::string ownerID;  // of the hub's channel cleaning

 private:
  using CmdChan = tasks::BoundedChan<hubcmd>;

  void startWork(std::shared_ptr<CmdChan> chan);
  void processCmd(const hubcmd& cmd);
  void checkSublst();
  void processSubCmd(std::vector<suboption> lst);
  void processUnsubCmd(const std::vector<std::string>& topics);

  const Rules rules;

  std::shared_mutex sublk;
  std::unordered_map<std::string, suboption> sublst;  // guarded by sublk
  uint64_t sessions = 0;  // guarded by sublk: connections reset4Connected has seen

  std::mutex chanMu;
  std::shared_ptr<CmdChan> cmdlst;  // guarded by chanMu; the running worker's queue
  std::thread worker;               // guarded by chanMu
  std::vector<std::thread> stopped;  // guarded by chanMu: stopped, not joined yet

  std::mutex statusMu;
  std::string statusText;  // guarded by statusMu

  std::mutex doneMu;
  std::condition_variable doneCv;
  int64_t closewg = 0;  // guarded by doneMu
};

}  // namespace sputils
