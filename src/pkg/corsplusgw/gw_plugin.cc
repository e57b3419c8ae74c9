#include "pkg/corsplusgw/gw_plugin.h"

#include "corekit/clock.h"
#include "hux/MyProj/wrapper/super_value.h"
#include "pkg/aiocaster/bypass_conf.h"
#include "pkg/corsplusgw/caster_adapter.h"
#include "pkg/corsplusgw/rover_session.h"
#include "pkg/vekcomm/factories.h"
#include "pkg/vekcomm/itrf_flag.h"
#include "vek-plugs/sp/sputils/conf_map.h"

namespace corsplusgw {
namespace {

const char* const kLoginTempl =
    "sid={{sid}}&user={{user}}&pass={{pass}}&reqservice={{reqservice}}&from={{from}}&useragent={{useragent}}";
const char* const kPingTempl = "sid={{sid}}&user={{user}}&from={{from}}";
// Well below the account plugin's 60 s, so a live rover never expires there.
constexpr corekit::Duration kPingInterval = 20 * corekit::Second;

}  // namespace

CasterGWPlg::CasterGWPlg() : settings(std::make_shared<const GWSettings>()) {}

CasterGWPlg::~CasterGWPlg() = default;

std::shared_ptr<const gnss::EncodeVars> CasterGWPlg::GetEncType(const std::string& id) const {
  const auto s = settings.load();
  auto it = s->enctypeList.find(id);
  return it == s->enctypeList.end() ? nullptr : it->second.second;
}

bypass::ByPassItemPtr CasterGWPlg::GetSourceNode(const std::string& source) {
  if (source.empty()) return nullptr;
  return srcList.GetByPassNode(source);
}

std::shared_ptr<NtripCasterAdapter> CasterGWPlg::Adapter() const {
  std::shared_lock lock(reloadLk);
  return caster;
}

std::shared_ptr<const GWSettings> CasterGWPlg::buildSettings(const wrapper::SuperValue& conf, const GWSettings& old) {
  auto s = std::make_shared<GWSettings>();
  s->traceLoginTempl = conf.StringByPath("traceTempl.login", "");
  s->traceLogoutTempl = conf.StringByPath("traceTempl.logout", "");
  s->traceNmeaTempl = conf.StringByPath("traceTempl.nmea", "");
  s->statusTempl = conf.StringByPath("status.templ", "");
  s->sessionAttrTempl = conf.StringByName("sessionAttrTempl", "");
  s->pubItrf = vekcomm::ItrfText2Flag(conf.StringByName("pubItrf", ""));
  // Unchanged option texts keep their objects; ids no longer configured stay.
  s->enctypeList = old.enctypeList;
  conf.ValueByName("encodeTypeList").Range([&](std::string_view id, const wrapper::SuperValue& v) {
    const std::string text = v.String();
    auto& slot = s->enctypeList[std::string(id)];
    if (slot.second && slot.first == text) return true;
    auto vars = std::make_shared<gnss::EncodeVars>();
    vars->LoadFromUrlEncode(text);
    slot = {text, vars};
    return true;
  });
  s->msg1033 = old.msg1033;
  if (auto m = conf.ValueByName("msg1033")) wrapper::SV2StrMap(s->msg1033, m);
  s->ggaMakerConfig = conf.StringByName("ggaDecoder", "");
  if (s->ggaMakerConfig.empty()) s->ggaMakerConfig = "type=nmea";
  const std::string cellConfig = conf.StringByName("cellConfig", "");
  if (cellConfig.empty()) {
    LogWarnMessage(2, "没有配置cellMaker, 不进行格网划分");
  } else {
    corekit::StrMap m;
    m.URLFormDecode(cellConfig);
    auto [maker, err] = vekcomm::CheckGetVrsCellMaker(m);
    if (err) {
      LogWarnMessage(2, "创建cellMaker异常:%s, conf:%s", err.Error(), cellConfig);
    } else {
      s->cellMaker = maker;
    }
  }
  s->gridMaxDisM = conf.AsFloat64("gridMaxDisM", 4000);
  return s;
}

std::shared_ptr<NtripCasterAdapter> CasterGWPlg::reloadAddr(const std::string& addr) {
  if (caster && addr == lsAddr) return nullptr;
  auto old = std::move(caster);
  caster = std::make_shared<NtripCasterAdapter>(std::static_pointer_cast<CasterGWPlg>(shared_from_this()), addr);
  lsAddr = addr;
  caster->Start();
  return old;
}

corekit::Error CasterGWPlg::ReloadConf(const wrapper::SuperValue& conf) {
  if (!conf || !conf.Val()) return {};
  msgs.Ensure();
  msgs.TakeLevel(conf);
  std::unique_lock lock(reloadLk);
  if (closed) return {};
  const auto previous = settings.load();
  vrsHtPlg.ReloadConf(conf.ValueByName("vrsHeight"));
  itrfPlg.ReloadConf(conf.ValueByName("itrf"));
  authPlg.ReloadConf(conf.ValueByName("auth"));
  regionPlg.ReloadConf(conf.ValueByName("region"));
  if (!authSub) authSub = sputils::NewSpBaseSub(GetPlugID());
  if (!tracePub) tracePub = sputils::NewSpBasePub(GetPlugID());
  (void)authSub->ReloadConfMap(sputils::SV2ConfMap(conf.ValueByName("authNotify")),
                               [](const std::string&, const std::string&, const corekit::Args&) { return true; });
  (void)tracePub->ReloadConfMap(sputils::SV2ConfMap(conf.ValueByName("tracePub")),
                                [](const std::string&, const std::string&, const corekit::Args&) { return true; });
  settings.store(buildSettings(conf, *previous));
  aiocaster::LoadByPassGroups(srcList, conf.ValueByName("srcList"), {});
  mpHandler.ReloadConf(conf.StringByName("mpHandler", ""));
  std::string addr = conf.StringByName("addr", "");
  if (addr.empty()) addr = ":8001";
  auto old = reloadAddr(addr);
  lock.unlock();
  // The old engine's rovers stay until they close.
  if (old) old->Close();
  return {};
}

corekit::Error CasterGWPlg::Close() {
  mpHandler.Close();
  std::shared_ptr<NtripCasterAdapter> old;
  {
    std::unique_lock lock(reloadLk);
    closed = true;
    old = std::move(caster);
    if (tracePub) (void)tracePub->Close();
    if (authSub) (void)authSub->Close();
    authPlg.Release();
    regionPlg.Release();
    vrsHtPlg.Release();
    itrfPlg.Release();
  }
  if (old) old->Close();
  return PlgBase::Close();
}

std::pair<std::string, corekit::Error> CasterGWPlg::doAuthLogin(NtripSession& s) {
  auto auth = std::dynamic_pointer_cast<vekcomm::Authenticator>(authPlg.CheckGetPlug());
  if (!auth) return {"", corekit::NewError("插件不支持Authenticator")};
  return auth->Login(
      ReplacePlaceholderEx(kLoginTempl, [&](const std::string& n) { return s.innerGetValue(n, aiocaster::EscapeUrl, true); }));
}

corekit::Error CasterGWPlg::doAuthPing(NtripSession& s) {
  auto auth = std::dynamic_pointer_cast<vekcomm::Authenticator>(authPlg.CheckGetPlug());
  if (!auth) return {};
  const corekit::Time now = corekit::Now();
  if (!s.authPingT.IsZero() && now.Sub(s.authPingT) < kPingInterval) return {};
  s.authPingT = now;
  return auth
      ->Ping(ReplacePlaceholderEx(kPingTempl, [&](const std::string& n) { return s.innerGetValue(n, aiocaster::EscapeUrl); }))
      .second;
}

void CasterGWPlg::doAuthLogout(NtripSession& s) {
  auto auth = std::dynamic_pointer_cast<vekcomm::Authenticator>(authPlg.CheckGetPlug());
  if (!auth) return;
  auth->Logout(ReplacePlaceholderEx(kPingTempl, [&](const std::string& n) { return s.innerGetValue(n, aiocaster::EscapeUrl); }));
}

void CasterGWPlg::doTracePub(NtripSession& s, const std::string& templ, const ValueLookup& own) {
  if (templ.empty()) return;
  std::shared_ptr<sputils::SpBasePub> pub;
  {
    std::shared_lock lock(reloadLk);
    pub = tracePub;
  }
  if (!pub || !pub->Valid()) return;
  const std::string text = ReplacePlaceholderEx(templ, [&](const std::string& n) -> std::optional<std::string> {
    if (auto v = own(n)) return aiocaster::EscapeJson(*v);
    if (auto v = s.innerGetValue(n, aiocaster::EscapeJson)) return v;
    return std::string();
  });
  pub->Pub("", 0, corekit::MakeArgs(corekit::Bytes(text)));
}

bool CasterGWPlg::convertItrf(std::array<double, 3>& xyz, uint8_t src, uint8_t dst) {
  auto p = itrfPlg.CheckGetPlug();
  if (!p) return src == dst;
  auto conv = std::dynamic_pointer_cast<vekcomm::VrsItrfConverter>(p);
  if (!conv) return false;
  const vekcomm::ItrfOffsetResult r =
      conv->ItrfOffset(std::any(), xyz[0], xyz[1], xyz[2], src, dst, corekit::MakeArgs(std::string(), std::string()));
  if (r.ok) xyz = {r.x, r.y, r.z};
  return r.ok;
}

bool CasterGWPlg::encodeMsg1033(gnss::Gnss1033Rec& rec) const {
  const auto s = settings.load();
  if (s->msg1033.empty()) return false;
  rec.AntennaDescriptor = s->msg1033.StringByName("AntennaDescriptor", "");
  rec.ReceiverTypeDescriptor = s->msg1033.StringByName("ReceiverTypeDescriptor", "");
  rec.ReceiverSerialNumber = s->msg1033.StringByName("ReceiverSerialNumber", "");
  rec.ReceiverFirmwareVersion = s->msg1033.StringByName("ReceiverFirmwareVersion", "");
  return true;
}

}  // namespace corsplusgw
