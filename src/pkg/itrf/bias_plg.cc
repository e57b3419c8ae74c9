/*
 * Converts coordinates between networks and frames, and keeps the bias grids for this loaded from
 * files and downloads. The public conversion calls all end in convert, which works on a snapshot
 * of the type map taken under mu and then reads it without a lock. Reloads build a new map beside
 * the live one and swap the pointer, so they do not hold up conversions while downloading.
 * reloadMu is taken before mu, and mu is held for short copies and assignments because it is not
 * recursive and several helpers lock it themselves.
 */
#include "pkg/itrf/bias_plg.h"

#include "corekit/clock.h"
#include "corekit/files.h"
#include "corekit/format.h"
#include "corekit/text_convert.h"
#include "hux/MyProj/PrjHttpClt/http_clt.h"
#include "hux/goutils/gis/geodesy.h"
#include "hux/goutils/utils/default_workers.h"
#include "hux/goutils/utils/file_ops.h"
#include "hux/goutils/utils/time_helpers.h"
#include "hux/plg/plgnet/plug_status_reply.h"
#include "pkg/dem/point_page.h"
#include "pkg/itrf/conv_page.h"

namespace itrf {
namespace {

bool ownNetwork(const std::string& type) { return type.empty() || type == "vek"; }

std::string frameName(uint8_t code) {
  static constexpr const char* kNames[] = {"UNKOWN", "CGCS2000", "WGS84", "ITRF2008", "ITRF2014"};
  return code < 5 ? kNames[code] : "UNKOWN";
}

// A missing or unreadable code becomes 0, for which no network bias can be found, so such a
// conversion fails as soon as it needs one.
uint8_t codeOf(const corekit::StrMap& m, const std::string& key) {
  auto it = m.find(key);
  return static_cast<uint8_t>(it == m.end() ? 0 : corekit::ParseInt64(it->second, 10).value_or(0));
}

std::string typeOf(const corekit::StrMap& m, const std::string& key) {
  auto it = m.find(key);
  return it == m.end() ? "vek" : it->second;
}

// The argument must hold exactly a std::string: any_cast gives null for a char pointer, and the
// text is then "", which means the service's own network.
std::string textArg(const corekit::Args& a, size_t i) {
  const auto* s = i < a.size() ? std::any_cast<std::string>(&a[i]) : nullptr;
  return s ? *s : "";
}

}  // namespace

// The caller's pointer keeps this map alive after a reload has swapped in another one.
std::shared_ptr<const BiasTypes> VrsITRFBiasPlg::types() const {
  std::lock_guard l(mu);
  return typelst;
}

// On failure the coordinates are zeros, so callers have to look at the flag.
std::pair<std::array<double, 3>, bool> VrsITRFBiasPlg::ConvertXyz(const std::array<double, 3>& xyz,
                                                                  const corekit::StrMap& options) {
  const std::string st = typeOf(options, "srcType"), dt = typeOf(options, "dstType");
  const uint8_t src = codeOf(options, "srcItrf"), dst = codeOf(options, "dstItrf");
  auto r = convert(st, dt, src, dst, xyz, nullptr);
  return {r.value_or(Xyz{}), r.has_value()};
}

// With fewer than two extra arguments the item is empty, and ItrfOffset then takes the types from
// its own arguments.
std::any VrsITRFBiasPlg::GetItrfOffsetItem(double lat, double lng, double h, const corekit::Args& extra) {
  if (extra.size() < 2) return {};
  return BiasOpSession{textArg(extra, 0), textArg(extra, 1), lat, lng, h};
}

std::string VrsITRFBiasPlg::GetItrfOffsetItemStatus(const std::any& item) {
  const auto* s = std::any_cast<BiasOpSession>(&item);
  return s ? corekit::Sprintf("%s->%s", s->srctype, s->dsttype) : "";
}

vekcomm::ItrfOffsetResult VrsITRFBiasPlg::ItrfOffset(const std::any& item, double x, double y, double z, uint8_t src,
                                                     uint8_t dst, const corekit::Args& extra) {
  std::string st, dt;
  utils::BytesBuilder* detail = nullptr;
  // The item wins over the extra arguments, and on that path no detail is collected. With neither,
  // both types stay "" and only the frame can change.
  if (const auto* s = std::any_cast<BiasOpSession>(&item)) {
    st = s->srctype;
    dt = s->dsttype;
  } else if (extra.size() >= 2) {
    st = textArg(extra, 0);
    dt = textArg(extra, 1);
    if (extra.size() >= 3) {
      if (auto* const* b = std::any_cast<utils::BytesBuilder*>(&extra[2])) detail = *b;
    }
  }
  auto r = convert(st, dt, src, dst, {x, y, z}, detail);
  if (!r) return {};
  return {true, {}, (*r)[0], (*r)[1], (*r)[2]};
}

// Only the frame codes are handed on, since the network part is dealt with in convert. None when
// the configured plugin is absent or does not offer ConvertXyz.
std::optional<Xyz> VrsITRFBiasPlg::defaultItrfOffset(uint8_t src, uint8_t dst, const Xyz& xyz) {
  auto target = std::dynamic_pointer_cast<vekcomm::VrsItrfConverterEx>(defItrfOffset->CheckGetPlug());
  if (!target) return std::nullopt;
  corekit::StrMap codes{{"srcItrf", corekit::Sprintf("%d", int64_t{src})}, {"dstItrf", corekit::Sprintf("%d", int64_t{dst})}};
  auto [out, ok] = target->ConvertXyz(xyz, codes);
  if (!ok) return std::nullopt;
  return out;
}

// The order matters: a delta belongs to one frame, so the source bias is removed under src before
// the frame changes, and the destination bias is added under dst afterwards. Any step that cannot
// be done fails the whole conversion.
std::optional<Xyz> VrsITRFBiasPlg::convert(const std::string& st, const std::string& dt, uint8_t src, uint8_t dst,
                                           const Xyz& xyz, utils::BytesBuilder* detail) {
  // Equal pairs return the input untouched, even for a network type that was never loaded.
  if (st == dt && src == dst) return xyz;
  // Both bias lookups use the position of the input point; it is not worked out again after the
  // frame change.
  auto [lat, lng, h] = gis::EcefXyz2PosiLatLngH(xyz[0], xyz[1], xyz[2]);
  // One snapshot serves both lookups, so a reload in between cannot mix old and new grids.
  auto list = types();
  auto find = [&](const std::string& id) -> const BiasType* {
    auto it = list->find(id);
    return it == list->end() ? nullptr : it->second.get();
  };
  Xyz p = xyz;
  if (!ownNetwork(st)) {
    const BiasType* t = find(st);
    auto d = t ? InnerCalcuDeltaXyz(*t, src, lng, lat, detail) : std::nullopt;
    if (!d) return std::nullopt;
    // Rounding happens only where a bias is applied; between own-network types the inner
    // converter's result is passed on unrounded.
    for (int k = 0; k < 3; ++k) p[k] = Round4(p[k] - (*d)[k]);
  }
  if (src != dst) {
    auto moved = defaultItrfOffset(src, dst, p);
    if (!moved) return std::nullopt;
    p = *moved;
  }
  if (!ownNetwork(dt)) {
    const BiasType* t = find(dt);
    auto d = t ? InnerCalcuDeltaXyz(*t, dst, lng, lat, detail) : std::nullopt;
    if (!d) {
      if (detail) {
        detail->Appendf("->%s[%s] fail, ", dt, frameName(dst));
        for (double c : p) detail->Appendf_PrefixFixed(14, " ", "%.4f", c);
        detail->AppendStr("\n");
      }
      return std::nullopt;
    }
    for (int k = 0; k < 3; ++k) p[k] = Round4(p[k] + (*d)[k]);
  }
  return p;
}

// The local file is read first and the download replaces it when it is not empty and differs. In
// mode 0 a source with the same content as its local file is left alone. A source without a
// readable local file has nothing to compare with, so each non-empty download of it counts as
// fresh.
bool VrsITRFBiasPlg::InnerReloadItem(BiasTypes& next, const BiasTypes& live, const wrapper::SuperValue& source,
                                     int64_t mode) {
  const std::string file = source.StringByName("local-file", "");
  const std::string url = source.StringByName("url", "");
  const std::string id = source.StringByName("srctype", "");
  std::string data;
  bool fresh = false;
  if (!file.empty() && corekit::FileIsExists(file)) {
    auto [text, err] = corekit::ReadFile(file);
    if (err) {
      msgs.Warn(PlugId, 0, "[%s]读取偏移文件异常:%s, file:%s", id, err, file);
    } else {
      data = std::move(text);
    }
  }
  if (!url.empty()) {
    auto [body, err] = PrjHttpClt::GetUrl(url);
    if (err) {
      msgs.Warn(PlugId, 0, "[%s]获取偏移文件异常:%s, 使用本地文件, url:%s", id, err, url);
    } else if (!body.empty() && body != data) {
      data = std::move(body);
      fresh = true;
    }
  }
  if (data.empty()) {
    msgs.Warn(PlugId, 0, "[%s]偏移数据为空, file:%s, url:%s", id, file, url);
    return false;
  }
  if (!fresh && mode == 0) return false;
  // Parse into a copy: the type in use never sees a half-read file.
  auto it = next.find(id);
  // Starting from the type already in next lets a source with head 0 be checked against that grid
  // and add its rows to it. In a full reload next begins empty, so that grid has to come from an
  // earlier source of the same srctype in the list.
  auto type = it == next.end() ? std::make_shared<BiasType>() : std::make_shared<BiasType>(*it->second);
  type->id = id;
  if (auto err = ReloadItrfBiasFromBuf(*type, data, static_cast<int8_t>(source.AsInt64("head", 0)),
                                       file.empty() ? url : file)) {
    msgs.Warn(PlugId, 0, "[%s]加载数据异常:%s, file:%s, url:%s", id, err, file, url);
    auto old = live.find(id);
    // In a full reload next does not hold the type yet, so the live one is carried over; in mode 0
    // it is there already.
    if (it == next.end() && old != live.end()) next[id] = old->second;
    return false;
  }
  // Put in place before the file is written, so a failed write still leaves the new data in use.
  next[id] = type;
  if (!file.empty() && fresh) {
    // Through ".tmp", so a failed write leaves the old local file whole.
    corekit::Error werr = utils::ForceCreateFilePath(file);
    if (!werr) werr = utils::NewFileData(file + ".tmp", data).second;
    if (!werr) werr = utils::RenameFile(file + ".tmp", file);
    if (werr) msgs.Warn(PlugId, 0, "[%s]写入偏移文件异常:%s, file:%s", id, werr, file);
  }
  return true;
}

void VrsITRFBiasPlg::ReloadList(int64_t mode) {
  // Held for the whole reload, downloads included, so two reloads cannot start from the same map
  // and lose each other's changes.
  std::lock_guard r(reloadMu);
  const auto start = corekit::SteadyNow();
  std::string listText;
  {
    std::lock_guard l(mu);
    listText = srclstConf;
  }
  if (!listText.empty()) {
    // types() locks mu itself, so it must be called with mu released.
    auto live = types();
    // Mode 1 starts empty, which drops the types whose sources have left the list; mode 0 starts
    // from the live map and shares its unchanged types.
    BiasTypes next = mode == 1 ? BiasTypes{} : *live;
    if (auto [list, err] = wrapper::NewSVFromBuf(listText); !err && list) {
      list.Range([&](std::string_view, const wrapper::SuperValue& source) {
        if (InnerReloadItem(next, *live, source, mode)) {
          std::lock_guard l(mu);
          // Moves only when a source was really taken in, unlike last_reload_msg, which is set by
          // each run.
          reload_valid_t = corekit::Now();
        }
        return true;
      });
    }
    std::lock_guard l(mu);
    typelst = std::make_shared<const BiasTypes>(std::move(next));
  }
  const std::string line = corekit::Sprintf("[%s]执行重载，耗时:%s", utils::NowString(), dem::TookSince(start));
  std::lock_guard l(mu);
  last_reload_msg = line;
}

corekit::Error VrsITRFBiasPlg::ReloadConf(const wrapper::SuperValue& conf) {
  if (!conf) return {};
  msgs.Ensure();
  defItrfOffset->ReloadConf(conf.ValueByName("default-itrf-offset"));
  const wrapper::SuperValue list = conf.ValueByName("list");
  const std::string listText = list ? list.AsJSONBytes(true) : "";
  bool changed = false;
  {
    std::lock_guard l(mu);
    if (!cron) cron = utils::NewCron();
    // The text of the list is compared, so a configuration that leaves it unchanged causes no
    // downloads.
    if (listText != srclstConf) {
      srclstConf = listText;
      changed = true;
    }
    if (conf.Exists("reload-cron-exp")) {
      const std::string exp = conf.StringByName("reload-cron-exp", "");
      if (exp != cronExp) {
        if (sch) sch->Stop();
        sch.reset();
        // Stored before the expression is tried, so a bad one is logged once and not tried again
        // until it changes. The old schedule is already stopped by then.
        cronExp = exp;
        // A weak pointer, so that the schedule does not keep the plugin alive; a task that runs
        // after its end does nothing.
        std::weak_ptr<PlgBase> self = weak_from_this();
        const std::string id = PlugId;
        auto [s, err] = cron->AddSchedule(exp, [self, id] {
          // The cron callback only posts the work; reading and downloading happen on a worker.
          utils::DefaultWorkers()->PostTaskFunc(id, [self] {
            if (auto p = std::static_pointer_cast<VrsITRFBiasPlg>(self.lock())) p->ReloadList(0);
          });
        });
        if (err) {
          if (auto h = msgs.History()) h->LogMsg("时间表达式异常:%s, err:%s", exp, err);
        } else {
          sch = s;
          if (auto h = msgs.History()) h->LogMsg("定时任务开启，下次执行时间:%s", utils::DateTimeString3(s->GetNextTime()));
        }
      }
    }
  }
  // Runs in the caller's thread after mu is released, since ReloadList locks it. The grids are
  // therefore loaded by the time ReloadConf returns.
  if (changed) ReloadList(1);
  return {};
}

corekit::Error VrsITRFBiasPlg::Close() {
  std::shared_ptr<utils::Cron> c;
  {
    std::lock_guard l(mu);
    if (sch) sch->Stop();
    sch.reset();
    // Copied out so that Stop runs without mu, and conversions or status pages need not wait for
    // it.
    c = cron;
  }
  if (c) c->Stop();
  PlgBase::Close();
  return {};
}

void VrsITRFBiasPlg::convPage(plgnet::PlgHttpRec& rec, bool details) {
  auto req = ReadConvRequest(rec);
  if (!req) return;
  const std::string st = rec.QryAsString("srctype", ""), dt = rec.QryAsString("dsttype", "");
  utils::BytesBuilder detail;
  // The empty item makes ItrfOffset take the network types, and for the details page the builder,
  // from these arguments.
  auto r = ItrfOffset({}, req->xyz[0], req->xyz[1], req->xyz[2], req->src, req->dst,
                      details ? corekit::MakeArgs(st, dt, &detail) : corekit::MakeArgs(st, dt));
  const Xyz out{r.x, r.y, r.z};
  if (!details) {
    rec.ResponseJSONValues("ok", r.ok, "xyz0", dem::XyzText(req->xyz), "blh0", dem::BlhText(req->xyz), "xyz1",
                           dem::XyzText(out));
  } else if (rec.QryAsInt("json", 0) == 1) {
    rec.ResponseJSONValues("ok", r.ok, "type", corekit::Sprintf("%s->%s", st, dt), "xyz0", dem::XyzText(req->xyz),
                           "blh0", dem::BlhText(req->xyz), "xyz1", dem::XyzText(out));
  } else {
    rec.ResponseText(detail.String());
  }
}

plgnet::HttpResult VrsITRFBiasPlg::OnHttpStatus(plgnet::PlgHttpRec& rec) {
  switch (rec.QryAsInt("type", 0)) {
    case 1:
      plgnet::ReplyEmptyList(rec);
      break;
    case 2:
      break;
    case 3:
    case 4:
      convPage(rec, rec.QryAsInt("type", 0) == 4);
      break;
    case 98:
      if (auto h = msgs.History(); h && rec.ClaimReply()) rec.ResponseSyncListNEx(*h);
      break;
    case 99: {
      wrapper::SuperValue v = wrapper::NewSVObject();
      {
        std::lock_guard l(mu);
        v.SetKeyString("reload-task", sch ? utils::DateTimeString3(sch->GetNextTime()) : "定时加载未开启");
        v.SetKeyString("last-reload-msg", last_reload_msg);
        v.SetKeyString("reload-valid-t", utils::DateTimeString3(reload_valid_t));
      }
      for (const auto& [id, t] : *types()) {
        // Node count and grid steps, such as "4,gl/gb:0.5000 / 0.5000".
        v.SetKeyString(id, corekit::Sprintf("%d,gl/gb:%.4f / %.4f", static_cast<int64_t>(t->lst.size()), t->gridOp.GridLng,
                                            t->gridOp.GridLat));
      }
      v.SetKeyString("now", utils::NowString());
      v.SetKeyString("default-itrf-offset", defItrfOffset->StatusString());
      plgnet::ReplyStatusObject(rec, v, true);
      break;
    }
    default:
      plgnet::ReplyIndexPage(
          rec,
          {{"status?type=99", "status"},
           {"status?type=98&n=100&searchval=", "msglist"},
           {"status?type=1&n=100&searchval=", "lst"},
           {"status?type=2", "last-checkvalid"},
           {"status?type=3&&srcitrf=itrf2014&dstitrf=cgcs2000&srctype=zq&dsttype=vek&xyz=&blh=114.0518,30.7455",
            "itrf-conv"},
           {"status?type=4&&srcitrf=itrf2014&dstitrf=cgcs2000&srctype=zq&dsttype=vek&xyz=&blh=", "itrf-conv-details"}});
  }
  return {};
}

}  // namespace itrf
