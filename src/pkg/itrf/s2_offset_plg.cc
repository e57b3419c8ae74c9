/*
 * Converts points between frames with offsets looked up by position in one table per frame code.
 * ConvertXyz, ItrfOffset and the conversion page all reach InnerOffsetItrfXyz, which hands
 * ConvertThroughPivot a lookup into the tables. A load builds a new map and swaps the shared
 * pointer under tableMu, so a reader holds the lock only while it copies that pointer. The
 * neighbourhood listing shows the table points and cells around a position without converting it.
 */
#include "pkg/itrf/s2_offset_plg.h"

#include <algorithm>
#include <chrono>
#include <random>
#include <thread>

#include "corekit/format.h"
#include "corekit/text_convert.h"
#include "hux/goutils/gis/geodesy.h"
#include "hux/goutils/utils/convert_numbers.h"
#include "pkg/dem/point_page.h"
#include "pkg/s2u/s2_cells.h"

namespace itrf {
namespace {

// The pivot needs no table, because ConvertThroughPivot skips its step: 3 to 0 looks up code 3
// only.
constexpr uint8_t kPivot = 0;
// The pause of the neighbourhood pages is the caller's choice, but never
// holds a request thread longer than this.
constexpr int64_t kMaxPauseMs = 1000;

// A missing or unreadable code becomes 0, which is the pivot and not an error. The cast keeps the
// low eight bits, so 259 reads as 3.
uint8_t codeOf(const corekit::StrMap& m, const std::string& key) {
  auto it = m.find(key);
  return static_cast<uint8_t>(it == m.end() ? 0 : corekit::ParseInt64(it->second, 10).value_or(0));
}

}  // namespace

std::shared_ptr<const S2OffsetTables> PlgS2ItrfOffset::tables() const {
  std::lock_guard l(tableMu);
  return interposeList;
}

std::pair<dem::RowsRead, corekit::Error> PlgS2ItrfOffset::loadTables(std::istream& in, const std::string& name,
                                                                     const Settings& s) {
  // The source is parsed before the lock is taken, so a slow read does not hold up conversions.
  auto [read, rows, err] = ReadS2OffsetTables(in, name, s.invalidV);
  if (err) return {rows, err};
  std::lock_guard l(tableMu);
  // This copies the map's pointers, not the tables. The published map is never changed, so a
  // conversion that holds it is not disturbed. A code in the new text gets a whole new table; its
  // old points are not merged in.
  auto next = std::make_shared<S2OffsetTables>(interposeList ? *interposeList : S2OffsetTables{});
  for (auto& [code, table] : read) (*next)[code] = table;
  interposeList = std::move(next);
  return {rows, {}};
}

// Takes longitude before latitude, while FindNearest takes latitude first. One snapshot serves
// both lookups, so the source and destination offsets come from the same state of the tables.
std::optional<Xyz> PlgS2ItrfOffset::InnerOffsetItrfXyz(uint8_t src, uint8_t dst, double lng, double lat,
                                                       const Xyz& xyz, corekit::BytesBuilder* detail) {
  auto t = tables();
  const int lvl = static_cast<int>(settings().lvl);
  return ConvertThroughPivot(xyz, src, dst, kPivot, [&](uint8_t code) -> std::optional<Xyz> {
    if (!t) return std::nullopt;
    auto it = t->find(code);
    if (it == t->end()) return std::nullopt;
    auto [ok, v] = s2u::S2Interpose::GetInterposeV(it->second->FindNearest(lat, lng, 4, lvl), detail);
    if (!ok || v.size() < 3) return std::nullopt;
    return Xyz{v[0], v[1], v[2]};
  });
}

std::pair<std::array<double, 3>, bool> PlgS2ItrfOffset::ConvertXyz(const std::array<double, 3>& xyz,
                                                                   const corekit::StrMap& options) {
  const uint8_t src = codeOf(options, "srcItrf"), dst = codeOf(options, "dstItrf");
  // Without this return, equal codes would need a table and would go through the rounding.
  if (src == dst) return {xyz, true};
  auto [lat, lng, h] = gis::EcefXyz2PosiLatLngH(xyz[0], xyz[1], xyz[2]);
  auto r = InnerOffsetItrfXyz(src, dst, lng, lat, xyz, nullptr);
  // On failure the coordinates are zeros, so callers must look at the flag.
  return {r.value_or(Xyz{}), r.has_value()};
}

// The item is not used: the position is worked out again from x, y and z, so an empty std::any
// will do.
vekcomm::ItrfOffsetResult PlgS2ItrfOffset::ItrfOffset(const std::any&, double x, double y, double z, uint8_t src,
                                                      uint8_t dst, const corekit::Args& extra) {
  if (src == dst) return {true, {}, x, y, z};
  corekit::BytesBuilder* detail = nullptr;
  if (!extra.empty()) {
    // The pointer form of any_cast gives null for another type instead of throwing, so a different
    // first argument is ignored.
    if (auto* const* b = std::any_cast<corekit::BytesBuilder*>(&extra[0])) detail = *b;
  }
  auto [lat, lng, h] = gis::EcefXyz2PosiLatLngH(x, y, z);
  auto r = InnerOffsetItrfXyz(src, dst, lng, lat, {x, y, z}, detail);
  if (!r) return {};
  return {true, {}, (*r)[0], (*r)[1], (*r)[2]};
}

std::any PlgS2ItrfOffset::GetItrfOffsetItem(double lat, double lng, double h, const corekit::Args&) {
  return vekcomm::Blh{lat, lng, h};
}

std::string PlgS2ItrfOffset::GetItrfOffsetItemStatus(const std::any& item) {
  const auto* blh = std::any_cast<vekcomm::Blh>(&item);
  auto t = tables();
  // A load without rows still publishes a map, so begin() needs the empty check as well as the
  // null check.
  if (!blh || !t || t->empty()) return "";
  return neighbourhood((*blh)[0], (*blh)[1], t->begin()->second.get());
}

// Lists "number longitude latitude" lines: 0 is the position, 1 onwards the table points found,
// 100 the centre of the position's cell at "lvl", and 101 onwards that cell's neighbours. Without
// a table the lines from 1 are left out.
std::string PlgS2ItrfOffset::neighbourhood(double lat, double lng, const s2u::S2Interpose* table) const {
  const int lvl = static_cast<int>(settings().lvl);
  std::string out = corekit::Sprintf("%d %.4f %.4f\n", int64_t{0}, lng, lat);
  if (table) {
    int64_t i = 0;
    for (const auto& f : table->FindNearest(lat, lng, 4, lvl)) {
      const S2LatLng c = f.LatLng();
      out += corekit::Sprintf("%d %.4f %.4f\n", ++i, c.lng().degrees(), c.lat().degrees());
    }
  }
  const S2CellId cell = s2u::CellAtLevel(lat, lng, lvl);
  auto [clat, clng] = s2u::CellCentreDegrees(cell);
  out += corekit::Sprintf("%d %.4f %.4f\n", int64_t{100}, clng, clat);
  int64_t i = 100;
  for (S2CellId n : s2u::AllNeig(cell, lvl)) {
    auto [nlat, nlng] = s2u::CellCentreDegrees(n);
    out += corekit::Sprintf("%d %.4f %.4f\n", ++i, nlng, nlat);
  }
  return out;
}

void PlgS2ItrfOffset::convPage(plgnet::PlgHttpRec& rec) {
  const bool detail = rec.QryAsInt("detail", 0) == 1;
  auto [xyz, ok] = dem::ReadPagePoint(rec, "xyz or blh is empty!");
  if (!ok) return;
  const auto src = static_cast<uint8_t>(rec.QryAsInt("srcitrf", 0));
  const auto dst = static_cast<uint8_t>(rec.QryAsInt("dstitrf", 0));
  corekit::BytesBuilder text;
  auto r = ItrfOffset({}, xyz[0], xyz[1], xyz[2], src, dst,
                      detail ? corekit::MakeArgs(&text) : corekit::Args{});
  // With equal codes ItrfOffset returns before any lookup, so this text is empty.
  if (detail) {
    rec.ResponseText(text.String());
    return;
  }
  // A failed conversion is not marked as such: it shows as "0.0000 0.0000 0.0000".
  rec.ResponseJSONValues("xyz", corekit::Sprintf("%.4f %.4f %.4f", r.x, r.y, r.z));
}

void PlgS2ItrfOffset::detailPage(plgnet::PlgHttpRec& rec) {
  // The sample point unless a point is given; an empty "xyz" reads as none.
  std::string xyzText = rec.QryAsString("xyz", "");
  if (xyzText.empty() && rec.QryAsString("blh", "").empty()) xyzText = "-2039244.601800,3208541.4662,5104096.276700";
  std::array<double, 3> xyz = utils::Str2Num3(xyzText);
  // Still empty only when "blh" was given, which ReadPagePoint then reads.
  if (xyzText.empty()) {
    bool ok = false;
    std::tie(xyz, ok) = dem::ReadPagePoint(rec, "xyz or blh is empty!");
    if (!ok) return;
  }
  auto [lat, lng, h] = gis::EcefXyz2PosiLatLngH(xyz[0], xyz[1], xyz[2]);
  auto t = tables();
  const s2u::S2Interpose* table = nullptr;
  if (t) {
    auto it = t->find(static_cast<uint8_t>(rec.QryAsInt("itrf", 1)));
    if (it != t->end()) table = it->second.get();
  }
  if (table) {
    const int64_t r = std::min(rec.QryAsInt("r", 900), kMaxPauseMs);
    // A zero would make the remainder below divide by zero, and a negative number would turn into
    // a huge unsigned one.
    if (r >= 1) {
      thread_local std::mt19937_64 rnd{std::random_device{}()};
      // The pause is random, from 0 to r - 1 ms: up to 899 by default, and up to 999 for r=5000
      // after the cap.
      std::this_thread::sleep_for(std::chrono::milliseconds(rnd() % static_cast<uint64_t>(r)));
    }
  }
  rec.ResponseText(neighbourhood(lat, lng, table));
}

void PlgS2ItrfOffset::ownPage(plgnet::PlgHttpRec& rec, int64_t type) {
  // These types are taken first; the others go to the shared point pages, with convPage as type 4.
  if (type >= 10 && type <= 19) {
    detailPage(rec);
    return;
  }
  dem::ReplyPointPages(
      rec, type, 4, [&] { convPage(rec); }, true,
      {{"status?type=10&itrf=1&&xyz=-2039244.601800,3208541.4662,5104096.276700&blh=", "itrfDetail"},
       {"status?type=4&detail=1&srcitrf=1&dstitrf=2&xyz=-2039244.601800,3208541.4662,5104096.276700&blh=",
        "itrfconverter"},
       {"status?type=2", "last-checkvalid"}});
}

}  // namespace itrf
