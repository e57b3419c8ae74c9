// CasterGWPlg, the plugin "plgs.aio.caster": an NTRIP caster front end on
// its own listen address that logs every rover in at the account plugin
// ("auth"), tracks its position from its GGA, gives it one upstream from
// its traffic-split groups ("bypass", chosen by the region plugin) at the
// request point of its cell (cell maker, height and frame plugins), and
// post-processes the upstream's RTCM by decode level. Configuration keys:
// "msgshowlvl", "decodeLvl", "vrsHeight", "itrf", "itrfArgs", "auth",
// "authNotify", "tracePub", "traceTempl" {"login","logout","nmea"},
// "status" {"templ"}, "pubItrf", "region", "encodeTypeList", "bypass",
// "msg1033", "mpHandler", "ggaDecoder", "cellConfig", "gridMaxDisM",
// "addr" (":8001").
//
// Reloads and closes come from the host's threads, everything else from
// the rovers' event lanes and the upstreams' delivery threads. Settings
// that sessions read are one snapshot, swapped whole by a reload.
#pragma once

#include <any>
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <array>
#include <shared_mutex>
#include <string>

#include "corekit/bypass/bypass.h"
#include "corekit/error.h"
#include "corekit/strmap.h"
#include "hux/MyProj/wrapper/plugin_interfaces.h"
#include "hux/goutils/gnss/encode_vars.h"
#include "hux/goutils/gnss/station_1033.h"
#include "hux/plg/plgbase/inner_plug.h"
#include "hux/plg/plgbase/interfaces.h"
#include "hux/plg/plgbase/leveled_messages.h"
#include "hux/plg/plgbase/plg_base.h"
#include "pkg/frontbase/account_texts.h"
#include "pkg/frontbase/front_plugin.h"
#include "pkg/frontbase/front_links.h"
#include "pkg/frontbase/front_settings.h"
#include "pkg/frontbase/session_values.h"
#include "pkg/vekcomm/contracts.h"
#include "vek-plugs/gnss/mphandler/mp_handler_wrapper.h"
#include "vek-plugs/sp/sputils/sp_base_pub.h"
#include "vek-plugs/sp/sputils/sp_base_sub.h"

namespace aiocaster {

class NtripSession;

// What a reload fixes for the sessions; never changed once published.
struct AioSettings : frontbase::FrontSettings {
  std::string itrfArgRaw;
};

class CasterGWPlg : public frontbase::FrontPlugin {
 public:
  CasterGWPlg();
  ~CasterGWPlg() override;

  // Also type 96 with a level: it sets the decode level.
  bool StatusRequestChanges(const wrapper::SuperValue& query) const override;

  std::shared_ptr<const AioSettings> Settings() const { return settings.load(); }
  std::shared_ptr<const gnss::EncodeVars> GetEncType(const std::string& name) const {
    return settings.load()->EncType(name);
  }
  std::shared_ptr<vekcomm::GGADecoder> CreateGGAMaker() const;
  int8_t DecodeLevel() const { return decodeLvl.load(); }
  bool HasFramePlugin();
  std::shared_ptr<frontbase::RoverBase> NewRover(const ntripcaster::ClientPtr& c,
                                                 std::weak_ptr<frontbase::RoverAdapter> adp) override;

  // A traffic-split item for the position (longitude, latitude, height).
  std::pair<bypass::ByPassItemPtr, corekit::Error> getByPassNode(const std::string& groupId, double lng, double lat,
                                                                 double h);
  void releaseByPassNode(const bypass::ByPassItemPtr& item);

  // The height plugin's height at the point, when it has one.
  std::optional<double> convertHeight(double lat, double lng, double h);
  // xyz from frame src to frame dst; session fills the argument template.
  bool convertItrf(std::array<double, 3>& xyz, uint8_t src, uint8_t dst, NtripSession* session);
  // The 1033 overrides; false when there are none.
  bool encodeMsg1033(gnss::Gnss1033Rec& rec) const { return settings.load()->EncodeMsg1033(rec); }

 private:
  void reloadOwn(const wrapper::SuperValue& conf) override;
  bypass::ByPassMananger& groups() override { return bypass; }
  corekit::Bytes indexPage() const override;
  std::optional<std::any> ownPage(int64_t type, const wrapper::SuperValue& q) override;
  std::shared_ptr<const AioSettings> buildSettings(const wrapper::SuperValue& conf, const AioSettings& old);
  void reloadByPass(const wrapper::SuperValue& conf);
  std::any statusObject();
  std::any sessionList(const wrapper::SuperValue& q);
  std::string spStatus();

  std::atomic<int8_t> decodeLvl{1};
  std::atomic<std::shared_ptr<const AioSettings>> settings;
  bypass::ByPassMananger bypass;
};

}  // namespace aiocaster
