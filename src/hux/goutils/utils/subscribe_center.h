// SubscribeCenter: publish/subscribe on named channels. Subscriptions are
// kept under a subscriber id (subscribing again replaces the callback);
// besides the named channels every centre has one all-topics channel that
// is offered every publication first. Delivery is synchronous (on the
// publisher's thread; in mode 0 a publication that finds its channel still
// dispatching is refused) or asynchronous (one executor task per delivery,
// keyed by subscriber id, so each subscriber gets its deliveries one at a
// time and in publishing order across all channels of the centre).
//
// Hold it in a shared_ptr (NewSubscribeCenter): queued asynchronous
// deliveries keep it alive.
//
// Thread-safe: any thread may subscribe, unsubscribe and publish at any
// time; a dispatch works on a snapshot of the subscribers, so a callback
// replaced or removed meanwhile may still be called by it. Set the hooks
// (OnFilter ...) before the centre is shared. Callbacks run outside every
// lock of the centre; failures inside them are not caught here.
#pragma once

#include <any>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <condition_variable>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <thread>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "corekit/time.h"
#include "hux/goutils/utils/multi_group_task.h"
#include "hux/goutils/utils/rate_monitor.h"
#include "hux/goutils/utils/subscribe_center_caps.h"

namespace utils {

class SubscribeCenter;

// One channel. Its subscriber list is an immutable snapshot replaced on
// every change.
class subscribeChannel {
 public:
  struct Subscriber {
    std::any id;
    SubscribeCallBack cb;
  };
  using SubList = std::vector<Subscriber>;

  explicit subscribeChannel(std::string id) : id(std::move(id)) {}

  int64_t Count() const;
  std::shared_ptr<const SubList> Snapshot() const;
  // Stores or replaces; the subscriber count afterwards.
  int64_t Set(const std::any& subid, SubscribeCallBack cb);
  // (removed, subscribers left).
  std::pair<bool, int64_t> Remove(const std::any& subid);
  // Unix seconds of the last dispatch's start; 0 before the first.
  int64_t LastDispUnix() const { return lastdisp_t.load(); }
  std::string LastDispStr() const;
  std::string LastDispWarn() const;
  // The channel block of the status pages.
  std::string StatusString() const;

  std::atomic<int32_t> fail_cnt{0};
  const std::string id;
  // 0, or the steady second the running serialised dispatch began.
  std::atomic<int64_t> dispflag{0};
  std::shared_ptr<MonitorSpeedNTimeRec> popMonitor = NewMonitorSpeedNTimeRec();
  std::shared_ptr<MonitorSpeedNTimeRec> pushMonitor = NewMonitorSpeedNTimeRec();

 private:
  friend class SubscribeCenter;

  mutable std::mutex mu_;
  std::shared_ptr<const SubList> listMap = std::make_shared<SubList>();  // guarded by mu_
  std::atomic<int64_t> lastdisp_t{0};
  std::string lastdispstr;      // guarded by mu_: who runs the dispatch in modes 0 and 2
  std::string lastdispwarn;     // guarded by mu_
  std::string TaskPushFailMsg;  // guarded by mu_

  // Serialised dispatch: takes dispflag, waiting while a dispatch of
  // another thread runs unless that one has run for more than stallSecs
  // (kStalled then); at once for a dispatch from inside this thread's own:
  // kInside, or kStalled past stallSecs.
  enum class DispTurn { kTaken, kInside, kStalled };
  DispTurn acquireDisp(int64_t stallSecs);
  void releaseDisp();
  std::atomic<std::thread::id> dispOwner_{};
  std::mutex idleMu_;
  std::condition_variable idleCv_;  // dispflag went back to 0
  std::atomic<int32_t> waiters_{0};
};
using SubscribeChannelPtr = std::shared_ptr<subscribeChannel>;

// One asynchronous delivery, the argument of its executor task.
struct async_rec {
  SubscribeCallBack cb;
  std::any sender;
  std::string channelid;
  std::any subscribeid;
  std::any data;
  std::any tag;
  SubscribeChannelPtr channel;
  std::shared_ptr<SubscribeCenter> owner;
};

class SubscribeCenter : public corekit::Object,
                        public ISubscribe,
                        public IUnSubscribe,
                        public std::enable_shared_from_this<SubscribeCenter> {
 public:
  // Use NewSubscribeCenter.
  explicit SubscribeCenter(MultiGroupTaskPtr task);
  SubscribeCenter(const SubscribeCenter&) = delete;
  SubscribeCenter& operator=(const SubscribeCenter&) = delete;

  // On starts the executor; off stops an executor of the centre's own.
  SubscribeCenter& ConfigASyncDispatch(bool on);
  // An executor of the centre's own (not started).
  void CreateSingleTask();
  // Sets the executor's workers and per-key queue limit, and starts it.
  void ConfigInnerTask(int32_t minWork, int32_t maxWork, int32_t maxQueue);
  // These two act only on an executor of the centre's own.
  SubscribeCenter& ConfigASyncTaskMaxWorkNum(int32_t n);
  SubscribeCenter& ConfigASyncTaskDefaultMaxQueue(int32_t n);
  int32_t GetASyncTaskDefaultMaxQueue() const;
  // 0 serialised, 1 plain, 2 marked; other values act as 0.
  SubscribeCenter& ConfigDispMode(uint8_t mode);
  MultiGroupTaskPtr InnerTask() const;

  void SubscribeChannel(const std::string& channel, std::any id, SubscribeCallBack cb) override;
  void SubscribeAllChannel(std::any id, SubscribeCallBack cb);
  bool UnsubscribeChannel(const std::string& channel, const std::any& id) override;
  // Subscribers left after the removal; -1 when the channel does not exist.
  int64_t UnsubscribeChannelV0(const std::string& channel, const std::any& id);
  bool UnSubscribeAllChannel(const std::any& id);
  int64_t ChannelSubscribeCount(const std::string& channel) const;

  // Deliveries accepted on the all-topics channel and the named channel; a
  // channel refused in mode 0 counts -1.
  int64_t DispatchData(const std::string& channel, const std::any& sender, const std::any& data, const std::any& tag);
  int64_t DispatchSimple(const std::string& channel, const std::any& data) {
    return DispatchData(channel, std::any(), data, std::any());
  }

  // Listings and reports (subscribe_center_status.cc); texts end lines
  // with "\r\n".
  std::vector<std::string> GetChannelIDList() const;
  // Channels whose last dispatch began less than d ago.
  std::vector<std::string> GetChannelIDListEx(corekit::Duration d) const;
  int64_t ChannelCount() const;
  // (channels, channels with at least one subscriber).
  std::pair<int64_t, int64_t> ChannelCountEx() const;
  using ChannelFilter = std::function<bool(const std::string& name, const SubscribeChannelPtr& ch)>;
  using ChannelLess = std::function<bool(const SubscribeChannelPtr& a, const SubscribeChannelPtr& b)>;
  std::vector<SubscribeChannelPtr> ListChannelEx(const ChannelFilter& filter, const ChannelLess& less) const;
  // The channel block; empty when the channel does not exist.
  std::string ChannelStatusString(const std::string& channel) const;
  std::string ChannelDetails(int64_t n) const;
  std::string LatestChannel(corekit::Duration d) const;
  std::string StatusString() const;
  std::string StatusSimple() const;
  std::string TaskGroupStatusString(const std::string& key) const;
  std::string String() const;

  // Hooks; set before the centre is shared.
  std::function<bool(const std::any& sender, const std::string& channel, const std::any& subscribeid,
                     const std::any& data, const std::any& tag, bool& stop)>
      OnFilter;
  // (channel, subscribers); the all-topics channel is "*".
  std::function<void(const std::string& channel, int64_t count)> OnSubChannel;
  std::function<void(const std::string& channel, int64_t count)> OnUnSubChannel;
  std::function<void(const std::any& sender, const std::string& channel, const std::any& subscribeid,
                     const std::any& data, const std::any& tag)>
      OnPushFail;

  std::atomic<bool> asynExec{false};
  std::atomic<uint8_t> DispMode{0};
  std::atomic<int8_t> AllTopicDispFlag{1};
  std::shared_ptr<MonitorSpeedNTimeRec> Monitor_Exec = NewMonitorSpeedNTimeRec();
  std::shared_ptr<MonitorSpeedNTimeRec> Monitor_Push = NewMonitorSpeedNTimeRec();
  std::string Id;    // part of the hand-over failure text; set before sharing
  std::string Desc;  // the owner's

  std::string LastWarnTaskPush() const;

 private:
  SubscribeChannelPtr findChannel(std::string_view name) const;
  SubscribeChannelPtr checkGetChannel(const std::string& name);
  bool isDefaultTask(const MultiGroupTaskPtr& task) const;
  int64_t dispatchChannel(const SubscribeChannelPtr& ch, const std::string& channel, const std::any& sender,
                          const std::any& data, const std::any& tag);
  int64_t deliver(const SubscribeChannelPtr& ch, const std::string& channel, const std::any& sender,
                  const std::any& data, const std::any& tag);
  bool handOver(const SubscribeChannelPtr& ch, const subscribeChannel::Subscriber& sub, const std::string& channel,
                const std::any& sender, const std::any& data, const std::any& tag, bool& stop);
  void pushFailed(const SubscribeChannelPtr& ch, const subscribeChannel::Subscriber& sub, const std::string& channel,
                  const std::any& sender, const std::any& data, const std::any& tag, const corekit::Error& err);
  static void onAsyncTask(MultiGroupTaskRec& rec);

  mutable std::mutex taskMu_;
  MultiGroupTaskPtr task;  // guarded by taskMu_

  mutable std::shared_mutex mapMu_;
  std::unordered_map<std::string, SubscribeChannelPtr> listMap;  // guarded by mapMu_
  const SubscribeChannelPtr allTopic;

  mutable std::mutex warnMu_;
  std::string LastWarn_TaskPush;  // guarded by warnMu_
};
using SubscribeCenterPtr = std::shared_ptr<SubscribeCenter>;

// Synchronous, mode 0, all-topics channel on, on the process-wide executor
// (raising corekit::Panic "DefaultWorkers创建失败!!!" when it cannot be had).
SubscribeCenterPtr NewSubscribeCenter();
// NewSubscribeCenter with asynchronous delivery in mode 1.
SubscribeCenterPtr NewSubscribeCenterASync();

// Whether the process-wide (synchronous) centre exists, creating it once;
// a caller that finds another one creating it waits up to 100 ms.
bool CheckDefaultSubscribeCenter();
// The process-wide centre; raises corekit::Panic
// "DefaultSubscribeCenter创建失败!!!" when it cannot be had.
const SubscribeCenterPtr& DefaultSubscribeCenter();

}  // namespace utils
