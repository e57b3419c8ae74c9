// "plgs.subpubnode": copies data from one shared "subnode." object to
// another. Its subscriber node ("subconf") hears data and events; every
// data message is published through its publisher node ("pubconf") on
// that node's topic; the events of both nodes become the last message, the
// message history and log lines. Configuration:
//   {"subconf": node settings (object or URL-form text),
//    "pubconf": node settings, "msgshowlvl": 2 (messages below it are
//    neither kept nor logged), "status-interval-secs": 30}
//
// Configuration, close and status requests come from the host's threads;
// the node callbacks run on the threads the shared objects deliver on.
#pragma once

#include <any>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>

#include "hux/MyProj/wrapper/plugin_interfaces.h"
#include "hux/goutils/utils/rate_monitor.h"
#include "hux/plg/plgbase/base_pub_node.h"
#include "hux/plg/plgbase/base_sub_node.h"
#include "hux/plg/plgbase/interfaces.h"
#include "hux/plg/plgbase/leveled_messages.h"
#include "hux/plg/plgbase/plg_base.h"

namespace plgbase {

class PlgSubPubNode : public PlgBase, public wrapper::IReloadConf, public IStatusRequest {
 public:
  // Without a value nothing happens. Each node rebinds only when its own
  // configuration text changed; binding failures stay in the nodes' step
  // texts and the configuration still succeeds.
  corekit::Error ReloadConf(const wrapper::SuperValue& conf) override;
  // Unbinds both nodes, then the base close; patrol entry and rate records
  // go.
  corekit::Error Close() override;
  // "type" 1 an empty array, 97 sets the level from "lvl", 98 the history,
  // 99 the rates, nodes and last message, else the index page.
  std::any DoStatusRequestRequest(const corekit::Args& args) override;

  // Kept and logged only when lvl is at least the show level.
  template <class... T>
  void LogInfoMessage(int8_t lvl, std::string_view format, T&&... args) {
    msgs.Info(GetPlugID(), lvl, format, std::forward<T>(args)...);
  }
  template <class... T>
  void LogWarnMessage(int8_t lvl, std::string_view format, T&&... args) {
    msgs.Warn(GetPlugID(), lvl, format, std::forward<T>(args)...);
  }
  std::shared_ptr<utils::SyncCycleList> MsgList() const { return msgs.History(); }

 private:
  // Whether the callbacks took the message.
  bool onSub(const corekit::Args& args);
  bool onPub(const corekit::Args& args);
  // An event with an error second: the last message from the format last
  // (time, error text) and the warning warn; false without the error.
  bool errorEvent(const corekit::Args& args, std::string_view last, std::string_view warn);
  // An event of a list after its code: the last message (time, list) and
  // the info line.
  bool listEvent(const corekit::Args& args, std::string_view last, std::string_view info);
  // The bytes or text at args[i] published through the publisher node.
  bool forward(const corekit::Args& args, size_t i);
  void setLastMsg(std::string msg);
  std::shared_ptr<BasePubNode> PubNode() const;
  std::shared_ptr<BaseSubNode> SubNode() const;

  LeveledMessages msgs;
  const std::shared_ptr<utils::MonitorSpeedSizeRec> subMonitor = utils::NewMonitorSpeedSizeRec();
  const std::shared_ptr<utils::MonitorSpeedSizeRec> pubMonitor = utils::NewMonitorSpeedSizeRec();
  mutable std::mutex mu;
  std::shared_ptr<BaseSubNode> subNode;  // guarded by mu; made at the first configuration
  std::shared_ptr<BasePubNode> pubNode;  // guarded by mu; made at the first configuration
  std::string lastmsg;                   // guarded by mu
};

// The creation function of "plgs.subpubnode"; a text first argument is the
// plugin id.
std::pair<std::any, corekit::Error> CreatePlgSubPubNodeFunc(const corekit::Args& args);

}  // namespace plgbase
