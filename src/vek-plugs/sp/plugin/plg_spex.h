// "plgs.spex" (PlgSPEx): one shared stream object exposed under a plugin
// id. Other plugins subscribe, unsubscribe and publish through this
// plugin (plgbase::InnerEx by id) as if it were the object, but receive
// only data messages, with the payload as the only argument. Every
// subscription is recorded, so a change of "connconf" moves them all to
// the new object. Configuration: {"connconf": the object's settings (an
// object or URL-form text, with "conntype"), "msgshowlvl": 2}.
//
// Thread-safe. Sub, Unsub and rebinding run one at a time; Pub and the
// deliveries never wait for them, so a subscriber may publish from its
// callback while a rebind waits for that callback.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include "corekit/object_inner_ref.h"
#include "corekit/subpub/subpub.h"
#include "vek-plugs/sp/plugin/sp_plg_base.h"

namespace plugin {

class PlgSPEx : public SpPlgBase, public subpub::ISubPub {
 public:
  // Rebinds when the canonical text of "connconf" changed; a creation
  // failure is listed and logged ("创建SPObject异常:%s") and returned, and
  // the plugin goes on without an object.
  corekit::Error ReloadConf(const wrapper::SuperValue& conf) override;
  // Ignored while no object is bound.
  void Sub(const std::string& id, const std::string& topic, subpub::SubCallback fn) override;
  bool Unsub(const std::string& id, const std::string& topic) override;
  // -1 while no object is bound, 0 when it cannot publish.
  int64_t Pub(const std::string& topic, int64_t max, const corekit::Args& args) override;
  corekit::Error Close() override;

 protected:
  void FillStatus(wrapper::SuperValue&) override {}
  bool IndexListsItems() const override { return true; }

 private:
  struct spsubrecord {
    std::string id, topic;
    subpub::SubCallback fn;
    // Hands on the payload of data messages only.
    bool onRecvAdapter(const std::string& id, const std::string& topic, const corekit::Args& args) const;
  };
  using RecordPtr = std::shared_ptr<const spsubrecord>;

  // REQUIRES: bindMu held.
  void unSubAll();
  void subAll(corekit::ObjectInnerRefPtr ref);
  static void subscribe(subpub::ISub& sub, const RecordPtr& rec);
  std::pair<corekit::ObjectInnerRefPtr, corekit::ObjectPtr> bound() const;

  std::mutex bindMu;  // serialises Sub, Unsub, binding and Close
  mutable std::mutex mu;                      // never held while the object runs
  std::map<std::string, RecordPtr> topicMap;  // guarded by mu: "<topic>-<id>"
  std::string connconf;                       // guarded by mu
  corekit::ObjectInnerRefPtr objectRef;       // guarded by mu
  std::string failureWatch;                   // guarded by mu: its subscriber id on the object
};

std::pair<std::any, corekit::Error> CreateSPExPlgFunc(const corekit::Args& args);

}  // namespace plugin
