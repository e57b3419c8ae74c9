#include "pkg/vrscaster/vrs_plugin.h"

#include "corekit/format.h"
#include "hux/MyProj/wrapper/super_value.h"
#include "hux/goutils/utils/time_helpers.h"
#include "pkg/frontbase/bypass_conf.h"
#include "pkg/vrscaster/rover_session.h"

namespace vrscaster {

corekit::Bytes CasterGWPlg::indexPage() const {
  return FrontIndex({}, "status?type=1&n=100&searchval=", {});
}

CasterGWPlg::CasterGWPlg() : FrontPlugin("stellix.caster", AliveSessions(), true) {}

CasterGWPlg::~CasterGWPlg() = default;

std::shared_ptr<frontbase::RoverBase> CasterGWPlg::NewRover(const ntripcaster::ClientPtr& c,
                                                         std::weak_ptr<frontbase::RoverAdapter> adp) {
  return std::make_shared<NtripSession>(c, std::static_pointer_cast<CasterGWPlg>(shared_from_this()), std::move(adp));
}

void CasterGWPlg::reloadOwn(const wrapper::SuperValue& conf) {
  std::string def;
  loadGroups(conf, "bypass", [&](const std::string& gid, const wrapper::SuperValue&) {
    if (def.empty()) def = gid;
  });
  if (!def.empty()) bypass.TrySetDefault(def);
}

std::optional<std::any> CasterGWPlg::ownPage(int64_t type, const wrapper::SuperValue&) {
  switch (type) {
    case 1:
      return wrapper::NewSVArray();
    case 99: {
      auto adp = Adapter();
      wrapper::SuperValue st = wrapper::NewSVObject();
      st.SetKeyInt("nc", adp ? adp->ntripClientN.load() : 0);
      st.SetKeyInt("msgShowLvl", msgs.Level());
      st.SetKeyString("lasterr", LastFailure());
      st.SetKeyString("now", utils::NowString());
      return st;
    }
    default:
      return std::nullopt;
  }
}

}  // namespace vrscaster
