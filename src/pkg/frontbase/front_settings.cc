/*
 * Turns a reload's configuration into the settings its sessions then look up. LoadFrontSettings
 * reads conf into s and takes from old only the encode types and the 1033 members, over which
 * conf's own are laid; the rest comes from conf or its defaults. A cell maker that is not
 * configured or cannot be made goes to warn and does not stop the load.
 */
#include "pkg/frontbase/front_settings.h"

#include "corekit/format.h"
#include "hux/plg/plgbase/conf_keys.h"
#include "pkg/vekcomm/factories.h"
#include "pkg/vekcomm/itrf_flag.h"

namespace frontbase {

std::shared_ptr<const gnss::EncodeVars> FrontSettings::EncType(const std::string& id) const {
  auto it = enctypeList.find(id);
  return it == enctypeList.end() ? nullptr : it->second.second;
}

bool FrontSettings::EncodeMsg1033(gnss::Gnss1033Rec& rec) const {
  // An empty map leaves rec as it came. With one member set all four fields are written, so those
  // not configured become empty texts.
  if (msg1033.empty()) return false;
  rec.AntennaDescriptor = msg1033.StringByName("AntennaDescriptor", "");
  rec.ReceiverTypeDescriptor = msg1033.StringByName("ReceiverTypeDescriptor", "");
  rec.ReceiverSerialNumber = msg1033.StringByName("ReceiverSerialNumber", "");
  rec.ReceiverFirmwareVersion = msg1033.StringByName("ReceiverFirmwareVersion", "");
  return true;
}

void LoadFrontSettings(FrontSettings& s, const wrapper::SuperValue& conf, const FrontSettings& old,
                       const std::function<void(const std::string&)>& warn) {
  s.traceLoginTempl = conf.StringByPath("traceTempl.login", "");
  s.traceLogoutTempl = conf.StringByPath("traceTempl.logout", "");
  s.traceNmeaTempl = conf.StringByPath("traceTempl.nmea", "");
  s.statusTempl = conf.StringByPath("status.templ", "");
  s.pubItrf = vekcomm::ItrfText2Flag(conf.StringByName("pubItrf", ""));
  s.enctypeList = old.enctypeList;
  conf.ValueByName("encodeTypeList").Range([&](std::string_view id, const wrapper::SuperValue& v) {
    const std::string text = v.String();
    auto& slot = s.enctypeList[std::string(id)];
    // A new id's slot starts with an empty text and no object, so the null test gets even an empty
    // text parsed. A changed text gets a new object; holders of the old pointer keep theirs
    // unchanged.
    if (slot.second && slot.first == text) return true;
    auto vars = std::make_shared<gnss::EncodeVars>();
    vars->LoadFromUrlEncode(text);
    slot = {text, vars};
    return true;
  });
  s.msg1033 = old.msg1033;
  if (auto m = conf.ValueByName("msg1033")) wrapper::SV2StrMap(s.msg1033, m);
  s.ggaMakerConfig = conf.StringByName("ggaDecoder", "");
  if (s.ggaMakerConfig.empty()) {
    s.ggaMakerConfig = "type=nmea";
  } else {
    // Each rover makes its own decoder; one made here names the keys the
    // text gives and no decoder reads.
    corekit::StrMap m;
    m.URLFormDecode(s.ggaMakerConfig);
    plgbase::UrlFormKeys keys("ggaDecoder", m);
    vekcomm::CheckGetGGADecoder(m);
  }
  const std::string cellConfig = conf.StringByName("cellConfig", "");
  if (cellConfig.empty()) {
    warn("没有配置cellMaker, 不进行格网划分");
  } else {
    corekit::StrMap m;
    m.URLFormDecode(cellConfig);
    plgbase::UrlFormKeys keys("cellConfig", m);
    auto [maker, err] = vekcomm::CheckGetVrsCellMaker(m);
    // The maker of old is not carried over: after a failure a fresh s has none.
    if (err) {
      warn(corekit::Sprintf("创建cellMaker异常:%s, conf:%s", err.Error(), cellConfig));
    } else {
      s.cellMaker = maker;
    }
  }
  s.gridMaxDisM = conf.AsFloat64("gridMaxDisM", 4000);
  const double secs = conf.AsFloat64("upstreamSwitchSecs", 5);
  // The cast follows the multiplication, so 0.5 gives half a second and not 0; zero and negative
  // values give 0.
  s.upstreamSwitchInterval = secs > 0 ? static_cast<corekit::Duration>(secs * corekit::Second) : 0;
}

}  // namespace frontbase
