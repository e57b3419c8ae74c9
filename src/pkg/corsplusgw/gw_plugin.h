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
#include "pkg/frontbase/front_plugin.h"
#include "pkg/frontbase/front_links.h"
#include "pkg/frontbase/front_settings.h"
#include "pkg/corsplusgw/templates.h"
#include "pkg/vekcomm/contracts.h"
#include "vek-plugs/gnss/mphandler/mp_handler_wrapper.h"

namespace corsplusgw {

class NtripSession;

// What a reload fixes for the sessions; never changed once published.
struct GWSettings : frontbase::FrontSettings {
  std::string sessionAttrTempl;  // the first source of session attributes
};

class CasterGWPlg : public frontbase::FrontPlugin {
 public:
  CasterGWPlg();
  ~CasterGWPlg() override;


  std::shared_ptr<const GWSettings> Settings() const { return settings.load(); }
  std::shared_ptr<frontbase::RoverBase> NewRover(const ntripcaster::ClientPtr& c,
                                                 std::weak_ptr<frontbase::RoverAdapter> adp) override;
  // A free candidate of the source group; none without group or candidate.
  bypass::ByPassItemPtr GetSourceNode(const std::string& source);


  // xyz from frame src to frame dst; without a frame plugin only between
  // equal frames.
  bool convertItrf(std::array<double, 3>& xyz, uint8_t src, uint8_t dst);

 private:
  void reloadOwn(const wrapper::SuperValue& conf) override;
  std::string renderTrace(std::string_view templ, const ValueLookup& lookup) const override {
    return ReplacePlaceholderEx(templ, lookup);
  }
  bypass::ByPassMananger& groups() override { return srcList; }
  corekit::Bytes indexPage() const override;
  std::optional<std::any> ownPage(int64_t type, const wrapper::SuperValue& q) override;
  std::shared_ptr<const GWSettings> buildSettings(const wrapper::SuperValue& conf, const GWSettings& old);
  std::any statusObject();
  std::any sessionList(const wrapper::SuperValue& q);

  std::atomic<std::shared_ptr<const GWSettings>> settings;
  bypass::ByPassMananger srcList;
};

}  // namespace corsplusgw
