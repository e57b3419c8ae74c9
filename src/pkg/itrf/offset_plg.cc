/*
 * Converts points between frames with offsets weighted from the grid nodes around them.
 * Configuration sets the outline and the skip flag and may start a reload; loadFile then parses
 * the file, checks its coverage and swaps in a new node set. Conversions and pages take that set
 * through nodes() and keep it for as long as they need it. The mutex guards only the members, so
 * parsing and the coverage check run without it.
 */
#include "pkg/itrf/offset_plg.h"

#include <vector>

#include "corekit/clock.h"
#include "corekit/files.h"
#include "corekit/format.h"
#include "hux/goutils/gis/geodesy.h"
#include "hux/goutils/gis/grid.h"
#include "hux/goutils/gis/idw.h"
#include "hux/goutils/utils/file_ops.h"
#include "hux/goutils/utils/time_helpers.h"
#include "hux/plg/plgnet/plug_status_reply.h"
#include "pkg/dem/point_page.h"
#include "pkg/itrf/conv_page.h"
#include "pkg/itrf/node_key.h"

namespace itrf {
namespace {

// The files hold deltas for codes 1 to 3 only, so this code has none of its own.
constexpr uint8_t kPivot = 4;

// "没有解析到任何数据" without data rows, "没有解析到格网参数" without steps.
corekit::Error checkFileValid(const std::string& path) {
  auto [data, err] = corekit::ReadFile(path);
  if (err) return err;
  // The same parser as in loadFile, so a download with an unreadable offset is refused here
  // already.
  auto [nodes, perr] = ReloadItrfOffsetFromBuf(data, path);
  if (perr) return perr;
  if (nodes.datan == 0) return corekit::NewError("没有解析到任何数据");
  if (nodes.lsecs == 0 || nodes.bsecs == 0) return corekit::NewError("没有解析到格网参数");
  return {};
}

}  // namespace

// Messages have no level of their own here: every one is kept.
VrsITRFOffsetPlg::VrsITRFOffsetPlg()
    : GridFramePlg(0, Rule{0, dem::DownloadRule{checkFileValid, false, "重命名到正式偏移文件异常:%s"},
                          "[%s]执行下载偏移文件，耗时:%s", true, true}) {}

corekit::Error VrsITRFOffsetPlg::ReloadConf(const wrapper::SuperValue& conf) {
  if (!conf) return {};
  msgs.Ensure();
  {
    // The lock ends with this block, before reloadNow: loadFile locks mu itself, and a std::mutex
    // must not be locked twice by one thread.
    std::lock_guard l(mu);
    skipchk = conf.AsInt64("skip-check-valid", 0) == 1;
    const std::string o = conf.StringByName("coverage-outline", std::string(kDefaultOutline));
    // Parsed again only when the text changed or the last parse gave no valid outline.
    if (o != outlineText || !outline.IsValid()) {
      outlineText = o;
      outline = gis::Polygon();
      outline.ParseSimpleWKT_XY(o);
      // Must follow the parse, as the coverage check samples over the outline's box.
      outline.SearchBoundRect();
    }
  }
  auto [urlChanged, fileChanged] = takeSource(conf, "local-file");
  // A change of the outline or the skip flag alone loads nothing; it takes effect at the next
  // load.
  if (urlChanged || fileChanged) reloadNow();
  return {};
}

// The returned pointer keeps its node set alive even if a load replaces lst meanwhile.
std::shared_ptr<const OffsetNodes> VrsITRFOffsetPlg::nodes() const {
  std::lock_guard l(mu);
  return lst;
}

vekcomm::ItrfOffsetResult VrsITRFOffsetPlg::ItrfOffset(const std::any&, double x, double y, double z, uint8_t src,
                                                       uint8_t dst, const corekit::Args&) {
  // Held to the end of the method, because found points into this set's map.
  auto n = nodes();
  if (!n) return {};
  auto [lat, lng, h] = gis::EcefXyz2PosiLatLngH(x, y, z);
  std::vector<const VrsITRFOffsetItem*> found;
  std::vector<double> dis;
  for (const gis::BLPoint& p : gis::FindNearest4Grid(lat, lng, n->bsecs, n->lsecs)) {
    auto it = n->lst.find(NodeKey(p.L, p.B));
    // Corners without a node are left out and the weights come from the rest, so one node is
    // enough. found and dis must grow together, since w[i] belongs to found[i].
    if (it == n->lst.end()) continue;
    found.push_back(&it->second);
    // Longitude goes first here, unlike in FindNearest4Grid.
    dis.push_back(gis::CalcuDis(lng, lat, it->second.L, it->second.B));
  }
  if (found.empty()) return {};
  const std::vector<double> w = gis::IdwWeights(dis);
  // Gives a sum for every code, zeros outside 1 to 3. With weights 0.75 and 0.25 and X deltas 0.1
  // and 0.2, the X offset is 0.125.
  auto r = ConvertThroughPivot({x, y, z}, src, dst, kPivot, [&](uint8_t code) -> std::optional<Xyz> {
    Xyz sum{};
    for (size_t i = 0; i < found.size(); ++i) {
      const Xyz d = found[i]->GetDeltaXyz(code);
      for (int k = 0; k < 3; ++k) sum[k] += w[i] * d[k];
    }
    return sum;
  });
  return {true, {}, (*r)[0], (*r)[1], (*r)[2]};
}

std::pair<bool, Xyz> VrsITRFOffsetPlg::OffsetItrfXyz(uint8_t src, uint8_t dst, double x, double y, double z) {
  if (!nodes()) return {false, {}};
  // Equal codes succeed even where no node is near, but only once a file has been loaded.
  if (src == dst) return {true, {x, y, z}};
  auto r = ItrfOffset({}, x, y, z, src, dst, {});
  return {r.ok, {r.x, r.y, r.z}};
}

// Every early return leaves the nodes in use untouched, so conversions continue with the last good
// file.
corekit::Error VrsITRFOffsetPlg::loadFile(const std::string& file) {
  auto [data, err] = corekit::ReadFile(file);
  auto [parsed, perr] = err ? std::pair<OffsetNodes, corekit::Error>{} : ReloadItrfOffsetFromBuf(data, file);
  if (err || perr) {
    auto why = corekit::Errorf("读取偏移文件异常:%s, file:%s", err ? err : perr, file);
    msgs.Warn(PlugId, 0, "%s", why);
    return why;
  }
  const std::string md5 = utils::MD5SumFileText(file);
  bool skip = false;
  gis::Polygon area;
  {
    std::lock_guard l(mu);
    // Set before the data and coverage checks, so the sum shown belongs to the last file parsed,
    // which need not be the one in use.
    md5sumstr = md5;
    skip = skipchk;
    // A copy, so ReloadConf may replace the outline during the check.
    area = outline;
  }
  if (parsed.datan == 0) {
    auto why = corekit::Errorf("偏移文件加载失败,没有数据, file:%s", file);
    msgs.Warn(PlugId, 0, "%s", why);
    return why;
  }
  // Checked outside the lock: conversions go on with the nodes in use.
  Coverage cov;
  if (!skip) cov = CheckCoverage(area, parsed);
  std::lock_guard l(mu);
  // Written whether or not the file is accepted; a skipped check leaves it empty.
  last_check_valid = cov.uncovered;
  // One covered cell is enough; uncovered cells are only reported on page 2.
  if (skip || cov.covered >= 1) {
    auto next = std::make_shared<const OffsetNodes>(std::move(parsed));
    // Readers of the old set finish with it, and the last of them frees it.
    lst = next;
    reload_valid_t = corekit::Now();
    msgs.Warn(PlugId, 0, "重载Itrf偏差数据, 格网数据:%d, lsecs:%.0f, bsecs:%.0f", static_cast<int64_t>(next->lst.size()),
              next->lsecs, next->bsecs);
  }
  return {};
}

void VrsITRFOffsetPlg::convPage(plgnet::PlgHttpRec& rec) {
  auto req = ReadConvRequest(rec);
  if (!req) return;
  auto [ok, out] = OffsetItrfXyz(req->src, req->dst, req->xyz[0], req->xyz[1], req->xyz[2]);
  // On failure "ok" is false and "xyz1" shows the zero point, so a reader must look at "ok" first.
  rec.ResponseJSONValues("ok", ok, "xyz0", dem::XyzText(req->xyz), "blh0", dem::BlhText(req->xyz), "xyz1",
                         dem::XyzText(ok ? out : Xyz{}));
}

void VrsITRFOffsetPlg::ownPage(plgnet::PlgHttpRec& rec, int64_t type) {
  switch (type) {
    case 2: {
      std::lock_guard l(mu);
      rec.ResponseText(last_check_valid);
      break;
    }
    case 99: {
      // nodes() locks mu itself, so it has to be called before the lock further down.
      auto n = nodes();
      wrapper::SuperValue v = wrapper::NewSVObject();
      v.SetKeyValue("n", static_cast<int64_t>(n ? n->lst.size() : 0));
      v.SetKeyValue("bsecs", n ? n->bsecs : 0.0);
      v.SetKeyValue("lsecs", n ? n->lsecs : 0.0);
      v.SetKeyString("last-reload-msg", lastReloadMsg());
      std::lock_guard l(mu);
      v.SetKeyString("reload-valid-t", utils::DateTimeString3(reload_valid_t));
      v.SetKeyString("md5file", md5sumstr);
      v.SetKeyString("now", utils::NowString());
      plgnet::ReplyStatusObject(rec, v, true);
      break;
    }
    default:
      // Type 3 runs the conversion page; the link texts here are matched exactly by the index page
      // test.
      dem::ReplyPointPages(rec, type, 3, [&] { convPage(rec); }, false,
                           {{"status?type=1&n=100&searchval=", "lst"},
                            {"status?type=2", "last-checkvalid"},
                            {"status?type=3&&srcitrf=itrf2014&dstitrf=cgcs2000&xyz=&blh=114.0518,30.7455", "itrf-conv"}});
  }
}

}  // namespace itrf
