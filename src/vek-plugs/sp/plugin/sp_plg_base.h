// What the stream bridge plugins ("plgs.spex", "plgs.spcpy", "plgs.sp2ex")
// share: the message level "msgshowlvl" (2 when the message list is
// made), the message list of 1024 entries beside the log lines, the
// status pages, the plugin's patrol entry, and the reading of the data
// messages of stream objects.
//
// Status pages ("type"): 1 an empty array; 97 sets the level from "lvl"
// (-1 keeps it) and answers {"code":0,"lvl":n}; 98 the message list; 99
// the plugin's status object; anything else its index page of "status",
// "msglist", "msgshowlvl" and, for some, "lst".
//
// Configuration, close and status requests come from the host's threads;
// the data callbacks from the threads the stream objects deliver on.
#pragma once

#include <any>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "hux/MyProj/wrapper/plugin_interfaces.h"
#include "hux/MyProj/wrapper/super_value.h"
#include "hux/plg/plgbase/interfaces.h"
#include "hux/plg/plgbase/leveled_messages.h"
#include "hux/plg/plgbase/plg_base.h"
#include "vek-plugs/sp/sputils/sp_handle.h"

namespace plugin {

// The payload of a data message (code 0 or 1, then the payload): null for
// anything else, events included.
const std::any* DataPayload(const corekit::Args& args);
// The code (the first argument when it is an integer), -1 otherwise.
int64_t MessageCode(const corekit::Args& args);

class SpPlgBase : public plgbase::PlgBase, public wrapper::IReloadConf, public plgbase::IStatusRequest {
 public:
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
  int8_t MsgShowLvl() const { return msgs.Level(); }

 protected:
  // The steps every configuration begins and ends with: the message list
  // (level 2 when it is made), then the level "msgshowlvl" when given and
  // the 30 s patrol entry under the plugin id.
  void BeginConf();
  void EndConf(const wrapper::SuperValue& conf);
  // The base close and the patrol entry.
  void EndClose();
  // Configures the handle with the value; "<name>:<error>" when settings
  // that ask for an object could not be bound.
  static corekit::Error ReloadHandle(sputils::SpHandle& h, const char* name, const wrapper::SuperValue& v,
                                     const subpub::SubCallback& cb);
  // The members of the status object between "msgShowLvl" and "now".
  virtual void FillStatus(wrapper::SuperValue& st) = 0;
  // Whether the index page links the item list ("lst") too.
  virtual bool IndexListsItems() const = 0;

  // A weak callback target: the plugin as P while it lives.
  template <class P>
  std::weak_ptr<P> WeakSelf() {
    return std::static_pointer_cast<P>(shared_from_this());
  }

 private:
  plgbase::LeveledMessages msgs;
};

}  // namespace plugin
