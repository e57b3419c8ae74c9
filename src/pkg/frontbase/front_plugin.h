// FrontPlugin: what the NTRIP front-end plugins share: the message level
// and history, the failures noted, the links to other plugins, the
// mount-point handler, the caster engine of the listen address ("addr",
// ":8001") and its replacement when the address changes, and the close.
// A front end adds its own settings (reloadOwn) and its sessions
// (NewRover).
//
// Reloads and closes come from the host's threads; the rest from the
// rovers' lanes and the status requests. reloadLk is held for writing by
// a reload and its reloadOwn.
#pragma once

#include <atomic>
#include <any>
#include <functional>
#include <vector>
#include <memory>
#include <optional>
#include <shared_mutex>
#include <string>

#include "corekit/bypass/bypass.h"
#include "corekit/bytes.h"
#include "corekit/error.h"
#include "hux/MyProj/wrapper/plugin_interfaces.h"
#include "hux/plg/plgbase/interfaces.h"
#include "hux/plg/plgbase/leveled_messages.h"
#include "hux/plg/plgbase/plg_base.h"
#include "hux/plg/plgbase/status_page.h"
#include "pkg/frontbase/failure_note.h"
#include "pkg/frontbase/front_links.h"
#include "pkg/frontbase/rover_adapter.h"
#include "pkg/frontbase/session_values.h"
#include "vek-plugs/gnss/mphandler/mp_handler_wrapper.h"

namespace frontbase {

class FrontPlugin : public plgbase::PlgBase,
                    public wrapper::IReloadConf,
                    public plgbase::IStatusRequest,
                    public plgbase::IStatusReads,
                    public plgbase::IClosesFirst,
                    public RoverOwner {
 public:
  ~FrontPlugin() override;

  corekit::Error ReloadConf(const wrapper::SuperValue& conf) final;
  corekit::Error Close() final;
  // The pages every front end answers by "type": 2 its groups (upstream
  // credentials masked), 3 a runtime update of one group member, 97 and
  // 98 the message level and history; the rest from ownPage, else the
  // index page.
  std::any DoStatusRequestRequest(const corekit::Args& args) final;

  template <class... T>
  void LogWarnMessage(int8_t lvl, std::string_view format, T&&... args) {
    msgs.Warn(GetPlugID(), lvl, format, std::forward<T>(args)...);
  }
  template <class... T>
  void LogInfoMessage(int8_t lvl, std::string_view format, T&&... args) {
    msgs.Info(GetPlugID(), lvl, format, std::forward<T>(args)...);
  }
  // Type 3 with a "connstr" adds or changes an upstream; type 97 with a
  // level sets the message level.
  virtual bool StatusRequestChanges(const wrapper::SuperValue& query) const;
  // Every other page only shows.
  bool StatusRequestReads(const wrapper::SuperValue& query) const final { return !StatusRequestChanges(query); }

  // The account road of every front end's rovers, filled from the
  // session's values. A login without "auth" set is let in when the
  // front end lets everyone in, else refused; an account plugin that is
  // missing or offers no authenticator refuses it with
  // "插件不支持Authenticator". A ping goes once its gap has passed
  // (AccountPing); a logout only to a plugin that is there.
  std::pair<std::string, corekit::Error> AuthLogin(RoverBase& s);
  corekit::Error AuthPing(RoverBase& s);
  void AuthLogout(RoverBase& s);
  // Publishes templ on "tracePub" when both are set: own answers the
  // event's names, then the session; values JSON-escaped, names found
  // nowhere empty.
  void TracePub(RoverBase& s, const std::string& templ, const ValueLookup& own);

  // A failure nobody is answered with: logged once a minute per cause
  // after the plugin's id in brackets, shown as "lasterr" on the status
  // page.
  void NoteFailure(const std::string& cause, const std::string& text) override;
  // Into the message history only: the engine has logged it.
  void TrafficLine(const std::string& line) override;

  std::shared_ptr<mphandler::MpHandler> MpHandler() const { return mpHandler.Inner(); }
  // The mount-point handler's table, else an empty one.
  std::string SourceTable() override;
  // The adapter of the current listen address; none before the first
  // reload and after close.
  std::shared_ptr<RoverAdapter> Adapter() const;

 protected:
  // Whether a level page's "lvl" sets the level.
  static bool SetsLevel(const wrapper::SuperValue& query);
  // engine: the caster engine's factory name; alive: the front end's
  // count of live session objects; openWithoutAuth: whether rovers log
  // in without "auth" set.
  FrontPlugin(std::string engine, const std::atomic<int32_t>& alive, bool openWithoutAuth);
  // How the front end fills its trace templates.
  virtual std::string renderTrace(std::string_view templ, const ValueLookup& lookup) const {
    return FillTemplate(templ, lookup);
  }

  // The front end's own settings, under reloadLk for writing, before the
  // listen address is looked at.
  virtual void reloadOwn(const wrapper::SuperValue& conf) = 0;
  // The groups of the status pages 2 and 3.
  virtual bypass::ByPassMananger& groups() = 0;
  // From reloadOwn: the groups from the setting `name` of conf (LoadByPassGroups).
  // A group no longer listed is gone once the reload is done, and the
  // rovers served from it are cut, so that they come back to the groups
  // in use; the log names both.
  void loadGroups(const wrapper::SuperValue& conf, const std::string& name,
                  const std::function<void(const std::string& gid, const wrapper::SuperValue& g)>& loaded);
  virtual corekit::Bytes indexPage() const = 0;
  // The index every front end shows: status, msglist, msgshowlvl, then
  // own, "lst" at lst, the two group pages and after.
  static corekit::Bytes FrontIndex(plgbase::IndexLinks own, std::string_view lst, plgbase::IndexLinks after);
  // The front end's own page of that type; none for the index page.
  virtual std::optional<std::any> ownPage(int64_t type, const wrapper::SuperValue& q) = 0;
  // "nc" (the adapter's status text) and the links' members.
  void statusHead(wrapper::SuperValue& st);
  // "mphandler", "lasterr", "msgShowLvl" and "now".
  void statusTail(wrapper::SuperValue& st);
  // "[time]text" of the latest failure noted; "" while none.
  std::string LastFailure() const { return failures.Last(); }

  plgbase::LeveledMessages msgs;
  FrontLinks links;  // its handles are made and rebound under reloadLk
  mphandler::MpHandlerWrapper mpHandler;
  mutable std::shared_mutex reloadLk;

 private:
  void cutDropped(const std::vector<std::string>& dropped, const std::vector<std::shared_ptr<RoverAdapter>>& adapters);

  const std::string engineName;
  const std::atomic<int32_t>& aliveN;
  const bool openWithoutAuth;
  FailureNote failures;
  std::vector<std::string> droppedGroups;  // guarded by reloadLk: of the reload under way
  std::string lsAddr;                     // guarded by reloadLk
  std::shared_ptr<RoverAdapter> caster;  // guarded by reloadLk
  bool closed = false;                    // guarded by reloadLk
};

}  // namespace frontbase
