// PlgExRedis, plugin type "wredis.ex": Redis publish/subscribe for the
// plugins of the process. Local subscribers of a topic receive what Redis
// delivers on the channel of that name (one Redis subscription per channel
// however many subscribe locally, all on one subscription connection read
// by one receive thread); data handed in is published on the topic's
// channel, at once or through per-topic cache workers; plain string values
// can be read, written and deleted.
//
// Configuration and release come one at a time from the registry; every
// other call may come from any thread. Release (or the destructor) ends
// the receive thread and the cache workers. Create with
// CreatePlgExRedisFunc.
#pragma once

#include <any>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include "corekit/args.h"
#include "corekit/error.h"
#include "corekit/subpub/subpub.h"
#include "corekit/time.h"
#include "hux/MyProj/wrapper/plugin_interfaces.h"
#include "hux/goutils/utils/capabilities.h"
#include "hux/goutils/utils/cycle_list.h"
#include "hux/goutils/utils/multi_group_task.h"
#include "hux/goutils/utils/rate_monitor.h"
#include "hux/goutils/utils/subscribe_center.h"
#include "hux/plg/plgbase/interfaces.h"
#include "hux/plg/plgbase/plg_base.h"
#include "hux/plg/plgnet/plg_http_rec.h"
#include "hux/plg/wredis/recv_record.h"
#include "vek-plugs/sp/redis/pattern_subscription.h"
#include "vek-plugs/sp/redis/redis_client.h"

namespace wredis {

class PlgExRedis : public plgbase::PlgBase,
                   public wrapper::IReloadConf,
                   public utils::IObjectNotify,
                   public utils::ISubscribe,
                   public utils::IUnSubscribe,
                   public plgbase::IDispatchData,
                   public plgbase::ISendKVs,
                   public subpub::IPub,
                   public plgbase::IPlgMap,
                   public plgnet::IHttpStatus,
                   public plgnet::IHttpDo {
 public:
  PlgExRedis();
  ~PlgExRedis() override;

  corekit::Error ReloadConf(const wrapper::SuperValue& conf) override;
  // 2: configuration (a value tree, else "非法的JSON配置"); 1: release.
  std::pair<std::any, corekit::Error> OnObjectNotify(const std::any& sender, int64_t event,
                                                     const std::any& data) override;
  // The release, then the base close.
  corekit::Error Close() override;

  // Every subscriber of the topic is told the outcome (data none, tag 1
  // subscribed, 0 not) on the default workers.
  void SubscribeChannel(const std::string& channel, std::any id, utils::SubscribeCallBack cb) override;
  bool UnsubscribeChannel(const std::string& channel, const std::any& id) override;
  int64_t GetSubscribeCount() const;

  corekit::Error DispatchData(const std::string& topic, const std::any& sender, const std::any& data,
                              const std::any& tag) override;
  // One value as its bytes, else key/value pairs as a compact JSON object.
  corekit::Error SendKVs(const std::string& topic, const corekit::Args& values) override;
  // The first argument; 1 published or queued, -1 failed.
  int64_t Pub(const std::string& topic, int64_t max, const corekit::Args& args) override;

  std::pair<std::any, corekit::Error> GetValue(const std::string& key) override;
  corekit::Error SetValue(const std::string& key, const std::any& value) override;
  std::pair<bool, corekit::Error> RemoveValue(const std::string& key) override;

  // The channels sent to within d, joined by ",".
  std::string GetPushTopic(corekit::Duration d) const;
  int64_t GetPushTopicCount(corekit::Duration d) const;
  // Subscribes every channel of the subscribed list again.
  void ReSub();
  void ReqDis();

  plgnet::HttpResult OnHttpStatus(plgnet::PlgHttpRec& rec) override;
  plgnet::HttpResult OnHttpDo(plgnet::PlgHttpRec& rec) override;

  uint32_t SendN() const { return send_n.load(); }
  uint32_t SendErrN() const { return send_err_n.load(); }
  int64_t LastPubT() const { return last_pub_t.load(); }

 private:
  struct Settings {
    std::string addr, user, pass;
    int64_t poolSize = 50;
  };

  std::shared_ptr<PlgExRedis> self();
  redis::RedisClient::Clock::time_point deadline() const;
  std::shared_ptr<redis::RedisClient> client() const;
  void postOwn(std::function<void(PlgExRedis&)> fn);
  void reconnect();
  void pingLater(const std::string& addr);
  corekit::Error innerSubscribeRedis(const std::string& channel);
  void subscribeTask(const std::string& channel, const std::any& asker);
  void notifySubscribers(const std::string& channel, const std::any& asker, bool ok);
  void unsubscribeTask(const std::string& channel);
  void recvLoop();
  void onMessage(const std::string& channel, const corekit::Bytes& payload);
  corekit::Error sendOne(const std::string& topic, const std::any& value);
  corekit::Error publishOne(const std::string& topic, const std::any& data);
  void publishAndReport(const std::string& topic, const std::any& data);
  void setWarnRedis(std::string text);
  void closeRedis();
  // drain: also waits for the plugin's tasks on the default workers.
  void release(bool drain);
  wrapper::SuperValue statusObject() const;

  std::atomic<uint32_t> send_err_n{0};
  std::atomic<uint32_t> send_n{0};
  std::atomic<uint32_t> push_fail_n{0};
  std::atomic<int32_t> recvpub_flag{0};
  std::atomic<bool> UseCache{false};
  std::atomic<int64_t> last_pub_t{0};

  // Started by the first configuration, stopped by the release.
  const utils::MultiGroupTaskPtr cachewks = utils::NewMultiGroupTask();
  // Synchronous: received messages are delivered on the receive thread.
  const std::shared_ptr<utils::SubscribeCenter> data_ex = utils::NewSubscribeCenter();
  const std::shared_ptr<utils::SyncCycleList> warnlst = std::make_shared<utils::SyncCycleList>();
  const std::shared_ptr<utils::MonitorSpeedSizeRec> monitor_send = utils::NewMonitorSpeedSizeRec();
  const std::shared_ptr<utils::MonitorSpeedSizeRec> monitor_push = utils::NewMonitorSpeedSizeRec();
  RecvRecord recv;

  mutable std::mutex mu;
  std::condition_variable subChanged;  // a new subscription or the release
  bool configured = false;                                 // guarded by mu
  bool released = false;                                   // guarded by mu
  Settings settings;                                       // guarded by mu
  std::shared_ptr<redis::RedisClient> redisclt;            // guarded by mu
  std::shared_ptr<redis::PatternSubscription> redisclt_sub;  // guarded by mu
  std::set<std::string> subChannels;                       // guarded by mu: held by redisclt_sub
  std::map<std::string, corekit::Time> redis_sub_kv;       // guarded by mu
  std::unordered_map<std::string, corekit::Time> redis_push_history;  // guarded by mu
  std::string last_warning;                                // guarded by mu
  std::string last_warn_redis;                             // guarded by mu
  std::thread recvThread;                                  // guarded by mu
};

std::pair<std::any, corekit::Error> CreatePlgExRedisFunc(const corekit::Args& args);

}  // namespace wredis
