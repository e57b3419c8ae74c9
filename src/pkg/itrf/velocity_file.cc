#include "pkg/itrf/velocity_file.h"

#include <cmath>
#include <optional>
#include <vector>

#include "corekit/files.h"
#include "corekit/format.h"
#include "corekit/strmap.h"
#include "corekit/text_convert.h"
#include "corekit/text_trim.h"
#include "pkg/itrf/node_key.h"

namespace itrf {
namespace {

// A header without positive steps leaves the frame unconfigured; one
// whose steps and extents give no sane grid fails the load.
corekit::Error layOut(VelocityFrame& f, const corekit::StrMap& head) {
  const double ls = head.Float64ByName("grid-ls", 0) / 3600;
  const double bs = head.Float64ByName("grid-bs", 0) / 3600;
  const double sl = head.Float64ByName("startlng", 0), sb = head.Float64ByName("startlat", 0);
  const double el = head.Float64ByName("endlng", 0), eb = head.Float64ByName("endlat", 0);
  if (!(ls > 0 && bs > 0 && el >= sl && eb >= sb)) return {};
  if (auto err = f.grid->ConfigOptions(sl, sb, el, eb, ls, bs)) return err;
  f.headflag = true;
  return {};
}

}  // namespace

std::string FramePrefix(int64_t code) {
  switch (code) {
    case 1:
      return "[CGCS2000]";
    case 2:
      return "[WGS84]";
    default:
      return "[ITRF2008]";
  }
}

std::pair<VelocityFrames, corekit::Error> ReloadItrfVelocityFile(std::istream& in, const std::string& name) {
  VelocityFrames frames;
  std::array<bool, 3> met{};  // the frame's first row was read
  corekit::StrMap head;
  corekit::Error bad;
  auto [n, err] = corekit::ReadPerLine(in, [&](int64_t index, std::string_view raw) {
    const std::string line = corekit::Trim(raw);
    if (line.size() <= 1) return true;
    if (line[0] == '#') {
      head.ParseKVPairs(std::string_view(line).substr(1), "=", ";");
      return true;
    }
    const auto fields = SplitFields(line);
    if (fields.size() < 9) return true;
    const int64_t code = corekit::ParseInt64(fields[2], 10).value_or(0);
    if (code < 1 || code > 3) return true;
    std::array<double, 8> num{};  // lng, lat, then the six values
    for (size_t i = 0, f = 0; f < 9; ++f) {
      if (f == 2) continue;
      const auto v = corekit::ParseFloat64(fields[f]);
      // A number lost to a cut or garbled file must not read as 0.
      if (!v || !std::isfinite(*v)) {
        bad = corekit::NewError(corekit::Sprintf("文件%s第%d行数据无法解析:%s", name, index + 1, fields[f]), code);
        return false;
      }
      num[i++] = *v;
    }
    VelocityFrame& fr = frames[code - 1];
    if (!met[code - 1]) {
      met[code - 1] = true;
      if (auto lerr = layOut(fr, head)) {
        bad = corekit::NewError(corekit::Sprintf("文件%s第%d行:%s", name, index + 1, lerr), code);
        return false;
      }
    }
    ++fr.datan;
    if (fr.headflag) fr.grid->AddVallst(num[1], num[0], std::vector<double>(num.begin() + 2, num.end()));
    return true;
  });
  if (bad) return {VelocityFrames{}, bad};
  if (err) return {VelocityFrames{}, corekit::NewError(err.Error(), 1)};
  // An error page served in place of the file reads as no rows at all.
  if (frames[0].grid->Count() + frames[1].grid->Count() + frames[2].grid->Count() == 0) {
    return {VelocityFrames{}, corekit::NewError(corekit::Sprintf("文件%s没有可用的数据行", name), 1)};
  }
  return {frames, {}};
}

}  // namespace itrf
