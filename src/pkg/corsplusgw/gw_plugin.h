// CasterGWPlg, the plugin "plgs.corsplus.gw": an NTRIP caster front end on
// its own listen address that logs every rover in at the account plugin
// ("auth") and serves it from named data sources: each source is a group
// of upstream candidates ("srcList") whose settings say how to ask for
// data and how to post-process what comes back. Configuration keys:
// "msgshowlvl", "auth", "itrf", "vrsHeight", "region", "authNotify",
// "tracePub", "traceTempl" {"login","logout","nmea"}, "status" {"templ"},
// "sessionAttrTempl", "pubItrf", "encodeTypeList", "srcList", "msg1033",
// "mpHandler", "ggaDecoder", "cellConfig", "gridMaxDisM", "addr" (":8001").
//
// Reloads and closes come from the host's threads, everything else from
// the rovers' event lanes, the upstreams' delivery threads and status
// requests. Settings that sessions read are one snapshot, swapped whole
// by a reload.
#pragma once

#include <any>
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <shared_mutex>
#include <string>

#include "corekit/bypass/bypass.h"
#include "corekit/error.h"
#include "hux/MyProj/wrapper/plugin_interfaces.h"
#include "hux/plg/plgbase/interfaces.h"
#include "hux/plg/plgbase/leveled_messages.h"
#include "hux/plg/plgbase/plg_base.h"
#include "pkg/frontbase/account_texts.h"
#include "pkg/frontbase/failure_note.h"
#include "pkg/frontbase/front_links.h"
#include "pkg/frontbase/front_settings.h"
#include "pkg/corsplusgw/templates.h"
#include "pkg/vekcomm/contracts.h"
#include "vek-plugs/gnss/mphandler/mp_handler_wrapper.h"

namespace corsplusgw {

class NtripCasterAdapter;
class NtripSession;

// What a reload fixes for the sessions; never changed once published.
struct GWSettings : frontbase::FrontSettings {
  std::string sessionAttrTempl;  // the first source of session attributes
};

class CasterGWPlg : public plgbase::PlgBase, public wrapper::IReloadConf, public plgbase::IStatusRequest {
 public:
  CasterGWPlg();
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
  template <class... T>
  void LogInfoMessage(int8_t lvl, std::string_view format, T&&... args) {
    msgs.Info(GetPlugID(), lvl, format, std::forward<T>(args)...);
  }

  std::shared_ptr<const GWSettings> Settings() const { return settings.load(); }
  std::shared_ptr<mphandler::MpHandler> MpHandler() const { return mpHandler.Inner(); }
  // A free candidate of the source group; none without group or candidate.
  bypass::ByPassItemPtr GetSourceNode(const std::string& source);

  // The account plugin's answers for the session's texts.
  std::pair<std::string, corekit::Error> doAuthLogin(NtripSession& s);
  corekit::Error doAuthPing(NtripSession& s);
  void doAuthLogout(NtripSession& s);
  // Publishes the rendered template; own answers the event's own names
  // (unescaped), names found nowhere become empty text.
  void doTracePub(NtripSession& s, const std::string& templ, const ValueLookup& own);

  // xyz from frame src to frame dst; without a frame plugin only between
  // equal frames.
  bool convertItrf(std::array<double, 3>& xyz, uint8_t src, uint8_t dst);

  // The adapter of the current listen address; none before the first
  // reload and after close.
  std::shared_ptr<NtripCasterAdapter> Adapter() const;

 private:
  std::shared_ptr<const GWSettings> buildSettings(const wrapper::SuperValue& conf, const GWSettings& old);
  void reloadSrcList(const wrapper::SuperValue& groups);
  std::shared_ptr<NtripCasterAdapter> reloadAddr(const std::string& addr);
  std::any statusObject();
  std::any sessionList(const wrapper::SuperValue& q);
  std::any srcUpdate(const wrapper::SuperValue& q);

  plgbase::LeveledMessages msgs;
  frontbase::FailureNote failures;
  std::atomic<std::shared_ptr<const GWSettings>> settings;
  bypass::ByPassMananger srcList;
  frontbase::FrontLinks links;  // its handles are made and rebound under reloadLk
  mphandler::MpHandlerWrapper mpHandler;
  mutable std::shared_mutex reloadLk;
  std::string lsAddr;                            // guarded by reloadLk
  std::shared_ptr<NtripCasterAdapter> caster;    // guarded by reloadLk
  bool closed = false;                           // guarded by reloadLk
};

}  // namespace corsplusgw
