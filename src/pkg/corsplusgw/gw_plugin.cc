#include "pkg/corsplusgw/gw_plugin.h"

#include "corekit/clock.h"
#include "hux/MyProj/wrapper/super_value.h"
#include "hux/goutils/gnss/source_table.h"
#include "pkg/frontbase/bypass_conf.h"
#include "pkg/corsplusgw/rover_session.h"
#include "pkg/frontbase/account_texts.h"

namespace corsplusgw {

CasterGWPlg::CasterGWPlg()
    : FrontPlugin("stellix.caster", AliveSessions(), false), settings(std::make_shared<const GWSettings>()) {}

CasterGWPlg::~CasterGWPlg() = default;

bypass::ByPassItemPtr CasterGWPlg::GetSourceNode(const std::string& source) {
  if (source.empty()) return nullptr;
  return srcList.GetByPassNode(source);
}

std::shared_ptr<frontbase::RoverBase> CasterGWPlg::NewRover(const ntripcaster::ClientPtr& c,
                                                         std::weak_ptr<frontbase::RoverAdapter> adp) {
  return std::make_shared<NtripSession>(c, std::static_pointer_cast<CasterGWPlg>(shared_from_this()), std::move(adp));
}

std::shared_ptr<const GWSettings> CasterGWPlg::buildSettings(const wrapper::SuperValue& conf, const GWSettings& old) {
  auto s = std::make_shared<GWSettings>();
  s->sessionAttrTempl = conf.StringByName("sessionAttrTempl", "");
  LoadFrontSettings(*s, conf, old, [this](const std::string& text) { LogWarnMessage(2, "[%s]%s", GetPlugID(), text); });
  // The gateway keeps the toolkit's frame codes: an empty or unknown name
  // is CGCS2000.
  s->pubItrf = gnss::ItrfText2Flag(conf.StringByName("pubItrf", ""));
  return s;
}

void CasterGWPlg::reloadOwn(const wrapper::SuperValue& conf) {
  const auto previous = settings.load();
  links.Reload(conf, GetPlugID());
  settings.store(buildSettings(conf, *previous));
  loadGroups(conf, "srcList", {});
  mpHandler.ReloadConf(conf.StringByName("mpHandler", ""));
}

bool CasterGWPlg::convertItrf(std::array<double, 3>& xyz, uint8_t src, uint8_t dst) {
  auto p = links.itrfPlg.CheckGetPlug();
  if (!p) return src == dst;
  auto conv = std::dynamic_pointer_cast<vekcomm::VrsItrfConverter>(p);
  if (!conv) return false;
  const vekcomm::ItrfOffsetResult r =
      conv->ItrfOffset(std::any(), xyz[0], xyz[1], xyz[2], src, dst, corekit::MakeArgs(std::string(), std::string()));
  if (r.ok) xyz = {r.x, r.y, r.z};
  return r.ok;
}

}  // namespace corsplusgw
