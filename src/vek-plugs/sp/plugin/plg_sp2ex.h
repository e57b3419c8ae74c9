// "plgs.sp2ex" (PlgSP2Ex): hands every data message of one stream object
// ("subconf", the subscriber handle's settings) to the plugin named by
// "output" (plgbase::InnerEx: an id, or {"id", "topic", "topic-prefix"}):
// published alone on the output's "topic" (else the topic it arrived on,
// after "topic-prefix") when that plugin offers Pub, otherwise dispatched
// to it as data; events are dropped. Configuration: {"subconf": ...,
// "output": ..., "msgshowlvl": 2}. A subscriber binding that fails is
// kept in the handle's step text and returned ("subconf:...").
//
// Thread-safe; the delivery runs on the subscribed object's threads.
#pragma once

#include <memory>
#include <mutex>

#include "vek-plugs/sp/plugin/sp_plg_base.h"
#include "vek-plugs/sp/sputils/sp_base_sub.h"

namespace plugin {

class PlgSP2Ex : public SpPlgBase {
 public:
  corekit::Error ReloadConf(const wrapper::SuperValue& conf) override;
  corekit::Error Close() override;

 protected:
  // "sub": the handle's status text; "output": the output handle's.
  void FillStatus(wrapper::SuperValue& st) override;
  bool IndexListsItems() const override { return true; }

 private:
  bool onRecvAdapter(const std::string& topic, const corekit::Args& args);
  std::shared_ptr<plgbase::InnerEx> Output() const;

  mutable std::mutex mu;
  std::shared_ptr<sputils::SpBaseSub> sub;     // guarded by mu; made at the first configuration
  std::shared_ptr<plgbase::InnerEx> output;    // guarded by mu: OutputEx as configured
};

std::pair<std::any, corekit::Error> CreateSP2ExPlgFunc(const corekit::Args& args);

}  // namespace plugin
