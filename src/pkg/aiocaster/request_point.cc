#include "pkg/aiocaster/request_point.h"

#include "hux/goutils/gis/geodesy.h"
#include "pkg/aiocaster/aio_plugin.h"
#include "pkg/vekcomm/factories.h"
#include "pkg/vekcomm/itrf_flag.h"

namespace aiocaster {
namespace {

// The frame of rover GGAs, and that of the VRS service.
constexpr uint8_t kWgs84 = 2;
constexpr uint8_t kServiceFrame = 0;

void takeHeight(CasterGWPlg& plg, std::array<double, 3>& blh) {
  if (auto h = plg.convertHeight(blh[0], blh[1], blh[2])) blh[2] = *h;
}

}  // namespace

std::array<double, 3> BelongGridBlh(CasterGWPlg& plg, const gis::NMEA& gga) {
  std::array<double, 3> blh = gga.GetPosiBLH();
  if (auto maker = plg.Settings()->cellMaker) {
    const vekcomm::CellPoint p = maker->GetCell(blh[0], blh[1], blh[2]);
    blh = {p.lat, p.lng, p.h};
  }
  takeHeight(plg, blh);
  return blh;
}

std::array<double, 3> RequestBlh(CasterGWPlg& plg, const gis::NMEA& gga) {
  std::array<double, 3> blh = gga.GetPosiBLH();
  if (auto maker = plg.Settings()->cellMaker) {
    const vekcomm::CellPoint p = vekcomm::GetRequestCellBLH(*maker, blh[0], blh[1], blh[2]);
    blh = {p.lat, p.lng, p.h};
  }
  takeHeight(plg, blh);
  std::array<double, 3> xyz = gis::PosiLatLngH2EcefXyz(blh[0], blh[1], blh[2]);
  if (plg.convertItrf(xyz, kWgs84, kServiceFrame, nullptr)) blh = gis::EcefXyz2PosiLatLngH(xyz[0], xyz[1], xyz[2]);
  return blh;
}

}  // namespace aiocaster
