// What the two request plugins share: the base record, the request and
// response exchange handles, the message history, the idle patrol entry
// and the status operation. Requests and answers are JSON objects matched
// by their member "__request_uuid".
//
// Configuration and Close run on the registry's thread; the callbacks on
// whatever thread the transport plugins deliver on.
#pragma once

#include <any>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "corekit/args.h"
#include "corekit/error.h"
#include "corekit/format.h"
#include "hux/MyProj/wrapper/plugin_interfaces.h"
#include "hux/MyProj/wrapper/super_value.h"
#include "hux/plg/plgbase/inner_ex.h"
#include "hux/plg/plgbase/msg_history.h"
#include "hux/plg/plgbase/plg_base.h"
#include "hux/plg/plgbase/plg_log.h"

namespace plgbase {

// The member that matches an answer to its request.
inline constexpr std::string_view kRequestUUID = "__request_uuid";

class RequestExBase : public PlgBase, public wrapper::IReloadConf {
 public:
  // Base close, then the handles are released (their subscriptions go)
  // and the patrol entry is removed.
  corekit::Error Close() override;
  // The status pages, not offered as the plugin's status request: without
  // a value tree the error "非法的参数"; "type" 1 an empty array, 98 the
  // history, 99 {"now"}, else the index page.
  std::any OnRequestStatus(const corekit::Args& args);

  template <class... T>
  void LogInfoMessage(std::string_view format, T&&... args) {
    msglst.Log(kLogInfo, GetPlugID(), corekit::Sprintf(format, std::forward<T>(args)...));
  }
  template <class... T>
  void LogWarnMessage(std::string_view format, T&&... args) {
    msglst.Log(kLogWarn, GetPlugID(), corekit::Sprintf(format, std::forward<T>(args)...));
  }
  std::shared_ptr<utils::SyncCycleList> MsgList() const { return msglst.Get(); }

 protected:
  // Every configuration: the handles' owner, the history (once) and the
  // patrol entry.
  void PrepareConf();
  // "[非法数据]:接收到非法的数据:%+v".
  void WarnIllegal(const std::any& data);
  // A received message as a tree of our own (OwnTree) and its
  // "__request_uuid". No data gives no id; data that is no tree, or a tree
  // without an id, is warned about and gives no id.
  std::pair<wrapper::SuperValue, std::string> TakeMessage(const std::any& data);
  // This plugin as the sender of what it dispatches.
  std::any Sender();
  // A channel callback that hands the data to on of the plugin while it
  // lives, and always reports it taken.
  template <class P>
  ChannelCallback DataCallback(void (P::*on)(const std::any& data)) {
    std::weak_ptr<PlgBase> weak = weak_from_this();
    return [weak, on](const std::any&, const std::string&, const std::any&, const std::any& data, const std::any&,
                      bool&) {
      if (auto self = weak.lock()) (static_cast<P&>(*self).*on)(data);
      return true;
    };
  }

  std::shared_ptr<InnerEx> reqPlg = NewInnerEx();
  std::shared_ptr<InnerEx> respPlg = NewInnerEx();
  PlgMsgHistory msglst;

 private:
  uint64_t PatrolKey() const { return reinterpret_cast<uintptr_t>(this); }
};

// The message as a value tree of the receiver's own: a tree is copied (the
// transport may hand one tree to several subscribers), JSON text or bytes
// are parsed.
std::pair<wrapper::SuperValue, corekit::Error> OwnTree(const std::any& data);

}  // namespace plgbase
