// "plg.hello": the minimal plugin that shows the plugin contract: created
// by id, configured (a message history and a patrol entry), asked for its
// status ("hello world" whatever is asked), closed. Thread rules of
// PlgBase; the message calls may come from any thread.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "corekit/format.h"
#include "hux/MyProj/wrapper/plugin_interfaces.h"
#include "hux/goutils/utils/cycle_list.h"
#include "hux/plg/plgbase/interfaces.h"
#include "hux/plg/plgbase/msg_history.h"
#include "hux/plg/plgbase/plg_base.h"
#include "hux/plg/plgbase/plg_log.h"

namespace plgbase {

class HelloPlg : public PlgBase, public wrapper::IReloadConf, public IStatusRequest {
 public:
  // With a configuration: the history (made once) and the patrol entry
  // (every 30 s, doing nothing). Without one: nothing.
  corekit::Error ReloadConf(const wrapper::SuperValue& conf) override;
  // Drops the history and the patrol entry after the base close.
  corekit::Error Close() override;
  std::any DoStatusRequestRequest(const corekit::Args& args) override;

  template <class... T>
  void LogInfoMessage(std::string_view format, T&&... args) {
    msglst.Log(kLogInfo, GetPlugID(), corekit::Sprintf(format, std::forward<T>(args)...));
  }
  template <class... T>
  void LogWarnMessage(std::string_view format, T&&... args) {
    msglst.Log(kLogWarn, GetPlugID(), corekit::Sprintf(format, std::forward<T>(args)...));
  }

  // The message history; null before the first configuration.
  std::shared_ptr<utils::SyncCycleList> MsgList() const { return msglst.Get(); }

 private:
  uint64_t PatrolKey() const { return reinterpret_cast<uintptr_t>(this); }

  PlgMsgHistory msglst;
};

// The creation function of "plg.hello".
std::pair<std::any, corekit::Error> NewHelloPlg(const corekit::Args& args);

}  // namespace plgbase
