// PlgBase: the record every plugin embeds (derives from): its id, its
// process-wide number, its release flag, the callbacks run when it closes,
// and its input, status-output, status and output handles. It answers the
// registry's probes (SetPlugID, GetPlugID, IsRelease) and Close.
//
// Configuration and close run one at a time per plugin (the registry
// serialises loads of an id); the id and the release flag may be read from
// any thread. Plugins are created with std::make_shared.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "corekit/capabilities.h"
#include "corekit/error.h"
#include "corekit/object.h"
#include "hux/MyProj/wrapper/super_value.h"
#include "hux/plg/plgbase/channel_probe.h"
#include "hux/plg/plgbase/inner_ex.h"
#include "hux/plg/plgbase/inner_output.h"
#include "hux/plg/plgbase/interfaces.h"

namespace plgbase {

class PlgBase : public corekit::Object,
                public IPlugin_SetID,
                public IPlugin_GetPlugID,
                public IPlugin_IsRelease,
                public corekit::Closer,
                public std::enable_shared_from_this<PlgBase> {
 public:
  PlgBase() = default;
  PlgBase(const PlgBase&) = delete;
  PlgBase& operator=(const PlgBase&) = delete;

  void AddCloseFunc(std::function<void()> fn);
  // Assigns PlugDNA from the process sequence when it is 0.
  uint32_t CheckDNA();
  // Runs the close callbacks in the order added (they stay), then Release.
  // Plugins that override it call PlgBase::Close from theirs.
  corekit::Error Close() override;
  std::string GetPlugID() const override { return PlugId; }
  bool IsRelease() const override { return ReleaseFlag.load() == 1; }
  // Release flag 1; the input, output and status-output handles are
  // released and dropped (the status handle stays).
  void Release();
  // Creates the input handle (owner RealPlg, else this record); with a
  // configuration, configures it and subscribes its topic with cb.
  corekit::Error ReloadInputConf(const wrapper::SuperValue& conf, const ChannelCallback& cb);
  // The same without subscribing; the handle's error.
  corekit::Error ReloadInputConf0(const wrapper::SuperValue& conf);
  corekit::Error ReloadOutputConf(const wrapper::SuperValue& conf);
  corekit::Error ReloadStatusConf(const wrapper::SuperValue& conf);
  // Nothing without a configuration; else creates the status-output handle
  // (owner RealPlg) and configures it with the three callbacks.
  corekit::Error ReloadStatusOConf(const wrapper::SuperValue& conf, TaskFunc tick = {}, TaskFunc start = {},
                                   TaskFunc stop = {});
  void SetPlugID(const std::string& id) override;
  std::string String() const { return PlugId; }

  std::weak_ptr<corekit::Object> RealPlg;  // the outer plugin object
  std::string PlugId;
  std::atomic<uint32_t> PlugDNA{0};
  std::atomic<int32_t> ReleaseFlag{0};
  std::shared_ptr<InnerEx> InputEx;
  std::shared_ptr<InnerOutput> StatusOutputEx;
  std::shared_ptr<InnerEx> StatusEx;
  std::shared_ptr<InnerEx> OutputEx;

 private:
  corekit::ObjectPtr Owner();

  std::vector<std::function<void()>> closeEventlist;
};

}  // namespace plgbase
