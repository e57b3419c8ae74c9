// Pieces shared by the status pages of the position plugins: the point of
// their calculation pages, their short JSON replies and the own pages they
// all have. The request thread only.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "hux/plg/plgbase/status_page.h"
#include "hux/plg/plgnet/plg_http_rec.h"

namespace dem {

// Earth-centred X, Y, Z from "xyz" (three numbers), else from "blh"
// (longitude, latitude, height; a height of 0 is taken as 50 m). All three
// 0 replies {"code":-1,"msg":emptyMsg} and gives false.
std::pair<std::array<double, 3>, bool> ReadPagePoint(plgnet::PlgHttpRec& rec, std::string_view emptyMsg);

// The point of an interpolation page, where it lies, and the first lines
// of the page's trace.
struct CalcuPoint {
  std::array<double, 3> xyz{};
  double lat = 0;
  double lng = 0;
  double h = 0;
  std::string traceHead;  // "xyz0:%.4f,%.4f,%.4f\nblh0:%.6f,%.6f,%.4f\n"
};
// ReadPagePoint with "xyz or blh is empty!"; none once that replied.
std::optional<CalcuPoint> ReadCalcuPoint(plgnet::PlgHttpRec& rec);

// The own pages of every position plugin: calcType runs calc, 2 is an
// empty text, 1 the empty item list, and any other type the index of the
// base's pages (99, 98, with withLevel 97, 96, 95) followed by links.
void ReplyPointPages(plgnet::PlgHttpRec& rec, int64_t type, int64_t calcType, const std::function<void()>& calc,
                     bool withLevel, plgbase::IndexLinks links);

// {"code":-1,"msg":msg} and {"code":0}, once.
void ReplyFail(plgnet::PlgHttpRec& rec, std::string_view msg);
void ReplyOK(plgnet::PlgHttpRec& rec);
// "showmsg lvl >=%d" after taking "lvl" (default -1 keeps the level).
void ReplyShowLevel(plgnet::PlgHttpRec& rec, class LevelLog& msgs);

// "%.4f,%.4f,%.4f" and the "%.6f,%.6f,%.4f" latitude, longitude and
// height of an Earth-centred point.
std::string XyzText(const std::array<double, 3>& xyz);
std::string BlhText(const std::array<double, 3>& xyz);

}  // namespace dem
