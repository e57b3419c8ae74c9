#include "pkg/itrf/velocity_plg.h"

#include <cstdlib>
#include <fstream>
#include <vector>

#include "corekit/clock.h"
#include "corekit/format.h"
#include "corekit/time_text.h"
#include "hux/goutils/gis/geodesy.h"
#include "hux/goutils/gis/idw.h"
#include "hux/goutils/utils/file_ops.h"
#include "hux/goutils/utils/time_helpers.h"
#include "hux/plg/plgnet/plug_status_reply.h"
#include "pkg/dem/point_page.h"
#include "pkg/itrf/conv_page.h"

namespace itrf {
namespace {

constexpr uint8_t kPivot = 4;
constexpr std::array<double, 3> kT0 = {2024.1368925393565, 2005, 2016};

// The offset of the grid at the point and epoch, from the nodes around it
// that hold a row, weighted by inverse distance to their stored positions.
std::optional<Xyz> offsetItrf(double lat, double lng, const gis::GisInterposeVlst& grid, double t0, double t,
                              utils::BytesBuilder* trace) {
  std::vector<double> dis;
  std::vector<Xyz> offsets;
  std::vector<gis::BLPoint> at;
  for (const gis::BLPoint& node : grid.FindNearest4Grid(lat, lng)) {
    auto [vals, b, l] = grid.FindBaseItemByBLEx(node.B, node.L);
    if (!vals || vals->size() < 6) continue;
    const auto& v = *vals;
    offsets.push_back({v[0] + v[3] * (t - t0), v[1] + v[4] * (t - t0), v[2] + v[5] * (t - t0)});
    at.push_back({b, l});
    dis.push_back(gis::CalcuDis(lng, lat, l, b));
  }
  if (offsets.empty()) return std::nullopt;
  const std::vector<double> w = gis::IdwWeights(dis);
  Xyz sum{};
  for (size_t j = 0; j < offsets.size(); ++j) {
    if (trace) {
      trace->Appendf("格网点:[%.4f-%.4f],值:%s, 权重:%.20f,距离:%.2f\r\n", at[j].L, at[j].B,
                     gis::ValueListText({offsets[j].begin(), offsets[j].end()}), w[j], dis[j]);
    }
    for (size_t k = 0; k < 3; ++k) {
      sum[k] = offsets[j][k] * w[j] + sum[k];
      if (trace) trace->Appendf("  [%d]值:%.20f, 计算值:%.20f\r\n", static_cast<int64_t>(k), offsets[j][k], sum[k]);
    }
  }
  return sum;
}

// The frames of the file, or why it is refused.
std::pair<VelocityFrames, corekit::Error> readFrames(const std::string& file) {
  if (!utils::FileIsExists(file)) return {{}, corekit::Errorf("资源文件:%s不存在", file)};
  std::ifstream in(file, std::ios::binary);
  auto [frames, err] = in.is_open() ? ReloadItrfVelocityFile(in, file)
                                    : std::pair{VelocityFrames{}, corekit::NewError(corekit::OsError("open", file, errno).Error(), 1)};
  if (err) return {{}, corekit::Errorf("%s加载异常:%s, 资源文件:%s", FramePrefix(err.Code()), err, file)};
  return {std::move(frames), {}};
}

// A download replaces the local file only when it loads.
corekit::Error testLoad(const std::string& tmp) {
  if (auto err = readFrames(tmp).second) {
    return corekit::Errorf("资源文件尝试加载异常:%s, md5str:%s", err, utils::MD5SumFileText(tmp));
  }
  return {};
}

}  // namespace

double EpochOf(const corekit::Time& t) { return t.Year() + t.YearDay() / 365.25; }

VrsITRFVelocityPlg::VrsITRFVelocityPlg()
    : GridFramePlg(2, Rule{2, dem::DownloadRule{testLoad, false, "重命名到正式偏移文件异常:%s"}, "[%s]执行资源文件，耗时:%s", false,
                          true}) {}

corekit::Error VrsITRFVelocityPlg::ReloadConf(const wrapper::SuperValue& conf) {
  if (!conf) return {};
  if (msgs.Ensure()) msgs.SetLevel(2);
  if (conf.Exists("msgshowlvl")) msgs.SetLevel(static_cast<int8_t>(conf.AsInt64("msgshowlvl", 2)));
  auto [urlChanged, fileChanged] = takeSource(conf, "local-file");
  if (urlChanged || fileChanged) reloadNow();
  return {};
}

std::shared_ptr<const VrsITRFVelocityPlg::Grids> VrsITRFVelocityPlg::grids() const {
  std::lock_guard l(mu);
  return loaded;
}

vekcomm::ItrfOffsetResult VrsITRFVelocityPlg::ItrfOffset(const std::any&, double x, double y, double z, uint8_t src,
                                                         uint8_t dst, const corekit::Args& extra) {
  const auto* t = extra.empty() ? nullptr : std::any_cast<corekit::Time>(&extra[0]);
  auto r = InnerOffsetItrfXyz(src, dst, t ? *t : corekit::Now(), {x, y, z}, nullptr);
  if (!r) return {};
  return {true, {}, (*r)[0], (*r)[1], (*r)[2]};
}

std::pair<bool, Xyz> VrsITRFVelocityPlg::OffsetItrfXyz(uint8_t src, uint8_t dst, double x, double y, double z) {
  if (src == dst) return {true, {x, y, z}};
  auto r = ItrfOffset({}, x, y, z, src, dst, {});
  return {r.ok, {r.x, r.y, r.z}};
}

std::optional<Xyz> VrsITRFVelocityPlg::InnerOffsetItrfXyz(uint8_t src, uint8_t dst, const corekit::Time& t,
                                                          const Xyz& xyz, utils::BytesBuilder* trace) {
  const double epoch = EpochOf(t);
  auto [lat, lng, h] = gis::EcefXyz2PosiLatLngH(xyz[0], xyz[1], xyz[2]);
  auto g = grids();
  return ConvertThroughPivot(xyz, src, dst, kPivot, [&](uint8_t code) -> std::optional<Xyz> {
    if (!g || code < 1 || code > 3) return std::nullopt;
    return offsetItrf(lat, lng, *g->frames[code - 1].grid, kT0[code - 1], epoch, trace);
  });
}

corekit::Error VrsITRFVelocityPlg::loadFile(const std::string& file) {
  auto [frames, err] = readFrames(file);
  if (err) {
    msgs.Warn(PlugId, 2, "%s", err);
    return err;
  }
  for (int64_t code = 1; code <= 3; ++code) {
    const VelocityFrame& f = frames[code - 1];
    msgs.Info(PlugId, 2, "%s加载成功:%s, headflag:%d, datan:%d, 资源文件:%s", FramePrefix(code), f.grid->Status(),
              int64_t{f.headflag}, f.datan, file);
  }
  auto g = std::make_shared<Grids>();
  g->frames = std::move(frames);
  const std::string md5 = utils::MD5SumFileText(file);
  std::lock_guard l(mu);
  loaded = std::move(g);
  md5sumstr = md5;
  return {};
}

std::string VrsITRFVelocityPlg::defaultLocalFile() {
  const char* tmp = std::getenv("TMPDIR");
  return corekit::Sprintf("%s/%s-%s.itrf", tmp && *tmp ? tmp : "/tmp", PlugId, corekit::NowIDString());
}

void VrsITRFVelocityPlg::convPage(plgnet::PlgHttpRec& rec) {
  auto req = ReadConvRequest(rec);
  if (!req) return;
  const corekit::Time now = corekit::Now();
  const corekit::Time t = corekit::TryStrToTime(rec.QryAsString("t1", ""), corekit::Zone::Local(), now);
  utils::BytesBuilder trace;
  auto r = InnerOffsetItrfXyz(req->src, req->dst, t, req->xyz, &trace);
  const Xyz out = r.value_or(Xyz{});
  if (rec.QryAsInt("respflag", 0) != 0) {
    rec.ResponseText(corekit::Sprintf("xyz0:%s\nxyz1:%s\nmsg:\n%s\n", dem::XyzText(req->xyz), dem::XyzText(out),
                                      trace.String()));
    return;
  }
  rec.ResponseJSONValues("ok", r.has_value(), "xyz0", dem::XyzText(req->xyz), "blh0", dem::BlhText(req->xyz), "xyz1",
                         dem::XyzText(out), "msg", trace.String());
}

void VrsITRFVelocityPlg::ownPage(plgnet::PlgHttpRec& rec, int64_t type) {
  switch (type) {
    case 97: {
      const int64_t lvl = rec.QryAsInt("lvl", -1);
      if ((lvl & 0xff) != 0xff) msgs.SetLevel(static_cast<int8_t>(lvl));
      rec.ResponseJSONValues("code", int64_t{0}, "lvl", msgs.Level());
      break;
    }
    case 99: {
      wrapper::SuperValue v = wrapper::NewSVObject();
      auto g = grids();
      if (g) {
        const char* names[] = {"cgcs2000", "wgs84", "itrf2008"};
        for (int i = 0; i < 3; ++i) v.SetKeyString(names[i], g->frames[i].grid->Status());
      }
      v.SetKeyString("last-reload-msg", lastReloadMsg());
      v.SetKeyString("reload-valid-t", "");
      std::lock_guard l(mu);
      v.SetKeyString("md5file", md5sumstr);
      v.SetKeyString("now", utils::NowString());
      plgnet::ReplyStatusObject(rec, v, true);
      break;
    }
    default:
      dem::ReplyPointPages(
          rec, type, 3, [&] { convPage(rec); }, true,
          {{"status?type=1&n=100&searchval=", "lst"},
           {"status?type=2", "last-checkvalid"},
           {"status?type=3&srcitrf=itrf2014&dstitrf=cgcs2000&xyz=&blh=114.0518,30.7455&t1=2024-01-01", "itrf-conv"}});
  }
}

}  // namespace itrf
