// RedisPubPlg, plugin type "wredis.pub": publishes what other plugins hand
// to it on the Redis channel named by the topic, on the caller's thread
// ("pub-sync", the default) or on its own workers, one topic at a time.
//
// Configuration and close run on the host's thread; publishing may come
// from any thread. Close stops the workers: a publish still queued then
// fails on the closed client and is reported to its callback, and none
// runs after Close returns. Create with CreateRedisPubPlgFunc.
#pragma once

#include <any>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include "corekit/args.h"
#include "corekit/error.h"
#include "corekit/subpub/subpub.h"
#include "hux/MyProj/wrapper/plugin_interfaces.h"
#include "hux/goutils/utils/multi_group_task.h"
#include "hux/goutils/utils/rate_monitor.h"
#include "hux/plg/plgbase/interfaces.h"
#include "hux/plg/plgnet/plg_http_rec.h"
#include "hux/plg/wredis/redis_plg_base.h"

namespace wredis {

class RedisPubPlg : public RedisPlgBase,
                    public wrapper::IReloadConf,
                    public plgbase::IDispatchData,
                    public subpub::IPub,
                    public plgnet::IHttpStatus {
 public:
  RedisPubPlg() = default;
  ~RedisPubPlg() override;

  corekit::Error ReloadConf(const wrapper::SuperValue& conf) override;
  corekit::Error Close() override;
  // The publish's error with "pub-sync"; else the posting error.
  corekit::Error DispatchData(const std::string& topic, const std::any& sender, const std::any& data,
                              const std::any& tag) override;
  // 1 published or queued, -1 failed.
  int64_t Pub(const std::string& topic, int64_t max, const corekit::Args& args) override;
  plgnet::HttpResult OnHttpStatus(plgnet::PlgHttpRec& rec) override;

  uint32_t SendErrN() const { return send_err_n.load(); }
  int64_t LastPubT() const { return last_pub_t.load(); }

 private:
  corekit::Error publish(const std::string& topic, const std::any& data);
  void publishAndReport(const std::string& topic, const std::any& data);
  corekit::Error post(const std::string& topic, const std::any& data);
  void stopWorkers();

  std::atomic<uint32_t> send_err_n{0};
  std::atomic<int64_t> last_pub_t{0};
  std::atomic<bool> pubsync{true};
  const std::shared_ptr<utils::MonitorSpeedSizeRec> monitor_send = utils::NewMonitorSpeedSizeRec();
  const std::shared_ptr<utils::MonitorSpeedSizeRec> monitor_recv = utils::NewMonitorSpeedSizeRec();

  mutable std::mutex mu;
  utils::MultiGroupTaskPtr workers;  // guarded by mu; made by the first configuration
  bool closed = false;               // guarded by mu
  std::string last_pub_warn;         // guarded by mu
};

std::pair<std::any, corekit::Error> CreateRedisPubPlgFunc(const corekit::Args& args);

}  // namespace wredis
