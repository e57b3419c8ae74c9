// CasterGWPlg, the plugin "plgs.vrs.caster": an NTRIP caster front end
// without accounts on its own listen address ("addr", ":8001"). Every
// rover is accepted; at its first GGA with a position it gets one node of
// the default traffic-split group ("bypass": the first group with an id),
// whose connection text, filled with the position ("{{blh}}") and the
// sentence ("{{gga}}"), binds the upstream stream relayed to the rover.
// Reloads and closes come from the host's threads.
#pragma once

#include <any>
#include <memory>
#include <shared_mutex>
#include <string>

#include "corekit/bypass/bypass.h"
#include "corekit/error.h"
#include "hux/MyProj/wrapper/plugin_interfaces.h"
#include "hux/plg/plgbase/interfaces.h"
#include "hux/plg/plgbase/leveled_messages.h"
#include "hux/plg/plgbase/plg_base.h"
#include "pkg/frontbase/failure_note.h"

namespace vrscaster {

class NtripCasterAdapter;

class CasterGWPlg : public plgbase::PlgBase, public wrapper::IReloadConf, public plgbase::IStatusRequest {
 public:
  CasterGWPlg() = default;
  ~CasterGWPlg() override;

  corekit::Error ReloadConf(const wrapper::SuperValue& conf) override;
  corekit::Error Close() override;
  std::any DoStatusRequestRequest(const corekit::Args& args) override;

  template <class... T>
  void LogWarnMessage(int8_t lvl, std::string_view format, T&&... args) {
    msgs.Warn(GetPlugID(), lvl, format, std::forward<T>(args)...);
  }

  // A failure nobody is answered with: logged once a minute per cause,
  // shown as "lasterr" on the status page.
  void NoteFailure(const std::string& cause, const std::string& text) {
    if (failures.Note(cause, text)) LogWarnMessage(2, "%s", text);
  }

  // A node of the default group; none without group or free node.
  bypass::ByPassItemPtr GetDefaultNode() { return bypass.GetByPassNode(""); }

 private:
  plgbase::LeveledMessages msgs;
  frontbase::FailureNote failures;
  bypass::ByPassMananger bypass;
  mutable std::shared_mutex reloadLk;
  std::string lsAddr;                          // guarded by reloadLk
  std::shared_ptr<NtripCasterAdapter> caster;  // guarded by reloadLk
  bool closed = false;                         // guarded by reloadLk
};

}  // namespace vrscaster
