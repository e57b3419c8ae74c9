#include "pkg/vekvrs/vrs_frames.h"

#include <cmath>

#include "corekit/clock.h"
#include "corekit/format.h"
#include "hux/goutils/gnss/gnss_time.h"
#include "hux/goutils/utils/crc24q.h"

namespace vekvrs {
namespace {

constexpr uint8_t kLead = 0xDA;
constexpr uint8_t kResponseType = 0x68;
constexpr size_t kResponseMin = 39;
constexpr size_t kRtcmAt = 35;
constexpr size_t kTrailer = 4;

uint32_t be32(std::string_view b, size_t at) {
  return (uint32_t{static_cast<uint8_t>(b[at])} << 24) | (uint32_t{static_cast<uint8_t>(b[at + 1])} << 16) |
         (uint32_t{static_cast<uint8_t>(b[at + 2])} << 8) | uint32_t{static_cast<uint8_t>(b[at + 3])};
}

uint8_t u8(std::string_view b, size_t at) { return static_cast<uint8_t>(b[at]); }

// Empty when its first byte is 0, else the four bytes as they stand.
std::string siteID(std::string_view b, size_t at) {
  return b[at] == 0 ? std::string() : std::string(b.substr(at, 4));
}

double distanceKm(uint32_t dis) { return dis / 1000.0; }

}  // namespace

std::string VrsPack::String() const {
  return corekit::Sprintf("%s,%s,%s,%.2f,G:%d,R:%d,E:%d,C3:%d,C2:%d,J:%d,F:%d", MainSiteID, SiteID_0, SiteID_1,
                          distanceKm(MainSiteDis), GpsN, GloN, GalN, Bd3N, Bd2N, QzsN, Flag);
}

std::string VrsPack::UrlEncode() const {
  return corekit::Sprintf("s1=%s&s2=%s&s3=%s&d1=%.2f&f=%d&G=%d&R=%d&E=%d&C3=%d&C2=%d&J=%d", MainSiteID, SiteID_0,
                          SiteID_1, distanceKm(MainSiteDis), Flag, GpsN, GloN, GalN, Bd3N, Bd2N, QzsN);
}

std::string MakeVrsRequestBody(uint32_t id, int8_t flag, double b, double l, double h) {
  const gnss::GpsWeekSow t =
      gnss::ToGPSTime(corekit::Now().Add(static_cast<corekit::Duration>(gnss::GpsLeapSeconds) * corekit::Second));
  return corekit::Sprintf("e%d,%d,%.0f,%.9f,%.9f,%.3f,%d,%d", id, t.week, std::round(t.sow), l, b, h, flag, id);
}

std::string MakeVrsRequestPack(std::string_view body) {
  std::string f;
  f.reserve(1024);
  const auto n = static_cast<uint16_t>(body.size());
  f.push_back(static_cast<char>(kLead));
  f.push_back(static_cast<char>(n >> 8));
  f.push_back(static_cast<char>(n & 0xFF));
  f.append(body);
  const uint32_t crc = utils::CRC24QBuf(f);
  for (int shift = 24; shift >= 0; shift -= 8) f.push_back(static_cast<char>((crc >> shift) & 0xFF));
  return f;
}

std::unique_ptr<VrsPack> UnPackAlgBufV1(std::string_view b) {
  if (b.size() < kResponseMin || u8(b, 0) != kLead || u8(b, 3) != kResponseType) return nullptr;
  auto p = std::make_unique<VrsPack>();
  p->RequestVrsID = be32(b, 4);
  p->MainSiteDis = be32(b, 8);
  p->MainSiteID = siteID(b, 12);
  p->SiteID_0 = siteID(b, 16);
  p->SiteID_1 = siteID(b, 20);
  p->SysN = u8(b, 25);  // the low byte of a 16-bit count
  p->GpsN = u8(b, 26);
  p->GloN = u8(b, 27);
  p->GalN = u8(b, 28);
  p->Bd3N = u8(b, 29);
  p->Bd2N = u8(b, 30);
  p->QzsN = u8(b, 31);
  p->Flag = u8(b, 34);
  p->RtcmBuf = corekit::Bytes(b.substr(kRtcmAt, b.size() - kRtcmAt - kTrailer));
  return p;
}

}  // namespace vekvrs
