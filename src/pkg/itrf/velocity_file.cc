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

// The header's number, 0 when missing; none when the text is not a finite
// number, which must not silently read as 0.
std::optional<double> headNumber(const corekit::StrMap& head, const std::string& key) {
  auto it = head.find(key);
  if (it == head.end()) return 0.0;
  auto v = corekit::ParseFloat64(corekit::Trim(it->second));
  if (!v || !std::isfinite(*v)) return std::nullopt;
  return v;
}

// A header without positive steps or with an end below its start leaves
// the frame unconfigured (unusable: why); a number that does not read as
// one, or steps and extents that give no sane grid, fail the load.
corekit::Error layOut(VelocityFrame& f, const corekit::StrMap& head, std::string& unusable) {
  std::array<double, 6> v{};
  const char* keys[] = {"grid-ls", "grid-bs", "startlng", "startlat", "endlng", "endlat"};
  for (size_t i = 0; i < v.size(); ++i) {
    auto n = headNumber(head, keys[i]);
    if (!n) return corekit::Errorf("格网参数无效:%s=%s不是数值", keys[i], head.find(keys[i])->second);
    v[i] = *n;
  }
  const double ls = v[0] / 3600, bs = v[1] / 3600, sl = v[2], sb = v[3], el = v[4], eb = v[5];
  if (!(ls > 0 && bs > 0 && el >= sl && eb >= sb)) {
    unusable = corekit::Sprintf("格网参数无效:步长%v/%v, 范围%v,%v-%v,%v", ls, bs, sl, sb, el, eb);
    return {};
  }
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
  std::string unusable;  // why a frame stayed without a grid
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
      if (auto lerr = layOut(fr, head, unusable)) {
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
  // An error page served in place of the file reads as no rows at all;
  // rows of frames without a grid say why they were not taken.
  if (frames[0].grid->Count() + frames[1].grid->Count() + frames[2].grid->Count() == 0) {
    const std::string why = unusable.empty() ? "" : ":" + unusable;
    return {VelocityFrames{}, corekit::NewError(corekit::Sprintf("文件%s没有可用的数据行%s", name, why), 1)};
  }
  return {frames, {}};
}

}  // namespace itrf
