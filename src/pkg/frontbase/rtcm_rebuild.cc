#include "pkg/frontbase/rtcm_rebuild.h"

#include "corekit/utf8.h"
#include "hux/goutils/gis/geodesy.h"
#include "hux/goutils/gnss/epoch_packer.h"
#include "hux/goutils/gnss/sv_epoch_convert.h"
#include "hux/goutils/gnss/sv_sig_convert.h"

namespace frontbase {

std::string KeepMessageText(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size();) {
    const auto [r, len] = corekit::DecodeRune(text, i);
    const auto low = static_cast<uint8_t>(r & 0xFF);
    if ((r >= 0 && (low == 9 || low == 10 || low == 13 || (low >= 32 && low <= 126))) || (r >= 0x4E00 && r <= 0x9FA5)) {
      out.append(text.substr(i, len));
    }
    i += len;
  }
  return out;
}

uint16_t StationIDOf(const std::array<double, 3>& xyz) {
  const auto blh = gis::EcefXyz2PosiLatLngH(xyz[0], xyz[1], xyz[2]);
  const int64_t sum = static_cast<int64_t>(blh[1] * 360) + static_cast<int64_t>(blh[0] * 360) +
                      static_cast<int64_t>(blh[2]);
  return static_cast<uint16_t>(((sum % 4096) + 4096) % 4096);
}

std::string EncodeEpochMsm4(gnss::GnssSVEpoch& epoch, gnss::RtcmRawObsEpoch& raw, const gnss::EncodeVars* vars,
                            uint16_t sta) {
  raw.SortList.clear();
  raw.MsmType = 4;
  gnss::GnssSvEpoch2RtcmEpoch(epoch, raw, nullptr, gnss::OnSingalConvert2RtcmQx, nullptr);
  auto hook = [sta](gnss::RtcmRawMsm& msg) {
    auto& h = msg.GetHeader();
    h.StaID = sta;
    h.ClkSteering = 1;
    h.SmoothingInterval = 1;
    h.EncodeType = 0;
  };
  std::string out;
  gnss::RtcmRawEpochEncodRtcmMsm4_0(raw, vars, 1, hook, [&out](uint16_t, std::string frame) { out += frame; });
  return out;
}

}  // namespace frontbase
