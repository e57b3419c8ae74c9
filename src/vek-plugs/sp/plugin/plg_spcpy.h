// "plgs.spcpy" (PlgSPCpy): copies every data message of one stream object
// ("subconf", the subscriber handle's settings) to another ("pubconf", the
// publisher handle's), on the topic it arrived on wrapped in the
// publisher's "topicprefix" and "topicsuffix"; the payload alone goes on,
// events are dropped and the publisher's events are not listened to.
// Configuration: {"subconf": ..., "pubconf": ..., "msgshowlvl": 2}; each
// handle rebinds only when its own settings' text changed. A binding that
// fails is kept in its handle's step text and returned ("subconf:..." /
// "pubconf:...").
//
// Thread-safe; the copying runs on the subscribed object's threads, on an
// I/O thread of it only while the publisher only queues
// (sputils::SpBasePub::OnlyQueues).
#pragma once

#include <memory>
#include <mutex>

#include "vek-plugs/sp/plugin/sp_plg_base.h"
#include "vek-plugs/sp/sputils/sp_base_pub.h"
#include "vek-plugs/sp/sputils/sp_base_sub.h"

namespace plugin {

class PlgSPCpy : public SpPlgBase {
 public:
  corekit::Error ReloadConf(const wrapper::SuperValue& conf) override;
  // Subscriber first: nothing is copied into a closing publisher.
  corekit::Error Close() override;

 protected:
  // "sub" and "pub": the handles' status texts.
  void FillStatus(wrapper::SuperValue& st) override;
  bool IndexListsItems() const override { return false; }

 private:
  bool onRecvAdapter(const std::string& topic, const corekit::Args& args);
  std::shared_ptr<sputils::SpBasePub> Pub() const;

  mutable std::mutex mu;
  std::shared_ptr<sputils::SpBaseSub> sub;  // guarded by mu; made at the first configuration
  std::shared_ptr<sputils::SpBasePub> pub;  // guarded by mu; made at the first configuration
};

std::pair<std::any, corekit::Error> CreateSPCpyPlgFunc(const corekit::Args& args);

}  // namespace plugin
