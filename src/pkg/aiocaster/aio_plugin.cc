/*
 * Turns a configuration reload into the state that rover sessions read, and asks the linked
 * plugins for what a session needs. reloadOwn refreshes the links first, then publishes a new
 * settings snapshot and rebuilds the split groups. Sessions call in between reloads: they take a
 * group item, give it back, and have heights and frames converted. Link plugins are looked up on
 * each call, and a missing one gives a fallback result, not an exception.
 */
#include "pkg/aiocaster/aio_plugin.h"

#include "corekit/clock.h"
#include "corekit/format.h"
#include "hux/goutils/utils/capabilities.h"
#include "hux/MyProj/wrapper/super_value.h"
#include "hux/goutils/gnss/source_table.h"
#include "pkg/frontbase/account_texts.h"
#include "pkg/frontbase/bypass_conf.h"
#include "pkg/aiocaster/rover_session.h"
#include "pkg/vekcomm/factories.h"
#include "pkg/vekcomm/itrf_flag.h"

namespace aiocaster {
namespace {

// Yields null both when the plugin is missing and when it lacks interface T, so callers need only
// one check.
template <class T>
std::shared_ptr<T> capability(const corekit::ObjectPtr& p) {
  return std::dynamic_pointer_cast<T>(p);
}

}  // namespace

// Settings start as a default object, not null, because readers dereference load() unchecked even
// before the first reload.
CasterGWPlg::CasterGWPlg()
    : FrontPlugin("stellix.aiocaster", AliveSessions(), true), settings(std::make_shared<const AioSettings>()) {}

CasterGWPlg::~CasterGWPlg() = default;

std::shared_ptr<vekcomm::GGADecoder> CasterGWPlg::CreateGGAMaker() const {
  auto [dec, err] = vekcomm::CheckGetGGADecoderStr(settings.load()->ggaMakerConfig);
  return err ? nullptr : dec;
}

bool CasterGWPlg::HasFramePlugin() { return links.itrfPlg.CheckGetPlug() != nullptr; }

std::shared_ptr<frontbase::RoverBase> CasterGWPlg::NewRover(const ntripcaster::ClientPtr& c,
                                                         std::weak_ptr<frontbase::RoverAdapter> adp) {
  return std::make_shared<NtripSession>(c, std::static_pointer_cast<CasterGWPlg>(shared_from_this()), std::move(adp));
}

std::shared_ptr<const AioSettings> CasterGWPlg::buildSettings(const wrapper::SuperValue& conf, const AioSettings& old) {
  auto s = std::make_shared<AioSettings>();
  s->itrfArgRaw = conf.StringByName("itrfArgs", "");
  frontbase::LoadFrontSettings(*s, conf, old, [this](const std::string& text) { LogWarnMessage(2, "[%s]%s", GetPlugID(), text); });
  return s;
}

void CasterGWPlg::reloadByPass(const wrapper::SuperValue& conf) {
  std::string def;
  bool haveDef = false;
  loadGroups(conf, "bypass", [&](const std::string& gid, const wrapper::SuperValue& g) {
    // The first group visited with "default" set wins: with a unset, b set and c set, the default
    // is b. If none is set, an empty id is passed on.
    if (!haveDef && g.AsBool("default", false)) {
      def = gid;
      haveDef = true;
    }
  });
  bypass.TrySetDefault(def);
}

void CasterGWPlg::reloadOwn(const wrapper::SuperValue& conf) {
  const auto previous = settings.load();
  decodeLvl.store(static_cast<int8_t>(conf.AsInt64("decodeLvl", 1)));
  links.Reload(conf, GetPlugID());
  // Must follow links.Reload, which sets the id tested here. It only warns; the reload goes on
  // without an account plugin.
  if (links.authPlg.GetInnerPlugID().empty()) LogWarnMessage(3, "没有配置auth, 所有用户都可以登录");
  settings.store(buildSettings(conf, *previous));
  reloadByPass(conf);
  mpHandler.ReloadConf(conf.StringByName("mpHandler", ""));
}

std::pair<bypass::ByPassItemPtr, corekit::Error> CasterGWPlg::getByPassNode(const std::string& groupId, double lng,
                                                                            double lat, double h) {
  std::string gid = groupId;
  // A group named by the caller wins, and the region plugin is asked only for an empty id. If its
  // answer is not a StrMap or has no "id", the lookup runs with the empty id.
  if (gid.empty()) {
    if (auto region = capability<utils::IGetValue>(links.regionPlg.CheckGetPlug())) {
      const std::any v = region->GetValue(1, corekit::MakeArgs(lng, lat, h));
      if (const auto* m = std::any_cast<corekit::StrMap>(&v)) gid = m->StringByName("id", "");
    }
  }
  auto item = bypass.GetByPassNode(gid);
  if (!item) return {nullptr, corekit::Errorf("[%s]找不到对应的分流节点", gid)};
  return {item, {}};
}

void CasterGWPlg::releaseByPassNode(const bypass::ByPassItemPtr& item) { bypass.ReleaseByPassNode(item, false, 0, ""); }

// Takes latitude first, unlike getByPassNode. An answer of another type than double counts as no
// height.
std::optional<double> CasterGWPlg::convertHeight(double lat, double lng, double h) {
  auto ht = capability<utils::IGetValue>(links.vrsHtPlg.CheckGetPlug());
  if (!ht) return std::nullopt;
  const std::any v = ht->GetValue(1, corekit::MakeArgs(lat, lng, h));
  if (const auto* d = std::any_cast<double>(&v)) return *d;
  return std::nullopt;
}

bool CasterGWPlg::convertItrf(std::array<double, 3>& xyz, uint8_t src, uint8_t dst, NtripSession* session) {
  auto p = links.itrfPlg.CheckGetPlug();
  // Without a plugin only equal frames succeed, with xyz left as it was.
  if (!p) return src == dst;
  if (auto ex = capability<vekcomm::VrsItrfConverterEx>(p)) {
    const std::string raw = settings.load()->itrfArgRaw;
    const std::string text =
        session ? frontbase::FillTemplate(raw, [&](const std::string& n) -> std::optional<std::string> {
          if (auto v = session->innerGetValue(n, frontbase::EscapeJson)) return v;
          return std::string();
        })
                : raw;
    corekit::StrMap args;
    args.URLFormDecode(text);
    // Set after the decoding, so the real frames replace any same-named keys from the template.
    args["srcItrf"] = std::to_string(src);
    args["dstItrf"] = std::to_string(dst);
    auto [out, ok] = ex->ConvertXyz(xyz, args);
    // On failure the caller's xyz stays untouched.
    if (ok) xyz = out;
    return ok;
  }
  if (auto conv = capability<vekcomm::VrsItrfConverter>(p)) {
    const vekcomm::ItrfOffsetResult r =
        conv->ItrfOffset(std::any(), xyz[0], xyz[1], xyz[2], src, dst, corekit::MakeArgs(std::string(), std::string()));
    if (r.ok) xyz = {r.x, r.y, r.z};
    return r.ok;
  }
  // A plugin with neither interface fails even when src equals dst.
  return false;
}

}  // namespace aiocaster
