// Pieces shared by the status pages of the position plugins: the point of
// their calculation pages and their short JSON replies. The request
// thread only.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <utility>

#include "hux/plg/plgnet/plg_http_rec.h"

namespace dem {

// Earth-centred X, Y, Z from "xyz" (three numbers), else from "blh"
// (longitude, latitude, height; a height of 0 is taken as 50 m). All three
// 0 replies {"code":-1,"msg":emptyMsg} and gives false.
std::pair<std::array<double, 3>, bool> ReadPagePoint(plgnet::PlgHttpRec& rec, std::string_view emptyMsg);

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
