// The JSON batcher "utils.json.pack": queues the JSON items other plugins
// hand to it (data dispatch or publish) and, every interval, sends them
// on to its "output" plugin in batches of at most "pack-max-num" items,
// each batch one text {"t":..., "n":..., "topic":"...","list":[...]}.
//
// Producers push on their own threads; the batching runs on the default
// keyed workers under the plugin id, one run at a time, posted by the
// patrol task. Items handed in after Close are ignored.
#pragma once

#include <any>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "corekit/sync_queue.h"
#include "corekit/subpub/subpub.h"
#include "hux/MyProj/wrapper/plugin_interfaces.h"
#include "hux/goutils/utils/cycle_list.h"
#include "hux/plg/plgbase/interfaces.h"
#include "hux/plg/plgbase/plg_base.h"

namespace plgutils {

class JsonPackPlg : public plgbase::PlgBase,
                    public wrapper::IReloadConf,
                    public plgbase::IDispatchData,
                    public subpub::IPub,
                    public plgbase::IStatusRequest {
 public:
  corekit::Error DispatchData(const std::string& topic, const std::any& sender, const std::any& data,
                              const std::any& tag) override;
  int64_t Pub(const std::string& topic, int64_t max, const corekit::Args& args) override;
  // A text as it is, a value tree as its compact JSON; other values and
  // items past the bound are dropped (the latter counted).
  void PushData(const std::any& value);
  // Drains the queue in batches; the number of items sent.
  int64_t PackRun();
  void OutputData(const std::string& list, int64_t count);
  std::any DoStatusRequestRequest(const corekit::Args& args) override;
  corekit::Error ReloadConf(const wrapper::SuperValue& conf) override;
  corekit::Error Close() override;

 private:
  bool push(std::string item);
  void setOutputMsg(std::string text);

  std::atomic<int32_t> pushFailNum{0};
  std::shared_ptr<utils::SyncCycleList> msglst = std::make_shared<utils::SyncCycleList>();
  corekit::SyncQueue cachelst;
  std::atomic<int64_t> cacheMaxSize{10240};
  std::atomic<int64_t> packMaxNum{10};
  mutable std::mutex mu_;
  bool configured = false;         // guarded by mu_
  std::string lastOutput;          // guarded by mu_
  std::string outputmsg;           // guarded by mu_
  corekit::Duration interval = 0;  // guarded by mu_
  // The output handle as configured: Close drops OutputEx while a run may
  // still be sending through it.
  std::shared_ptr<plgbase::InnerEx> output_;  // guarded by mu_
};

std::pair<std::any, corekit::Error> CreateJsonPackPlgFunc(const corekit::Args& args);

}  // namespace plgutils
