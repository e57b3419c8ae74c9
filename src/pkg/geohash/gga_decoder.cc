#include "pkg/geohash/gga_decoder.h"

#include <atomic>
#include <cmath>
#include <memory>

#include "corekit/text_trim.h"
#include "hux/goutils/gis/nmea.h"
#include "pkg/geohash/geohash.h"

namespace geohash {

namespace {

std::atomic<int64_t>& oversize() {
  static std::atomic<int64_t>& n = *new std::atomic<int64_t>(0);  // never destroyed: decoders may run at exit
  return n;
}

}  // namespace

int64_t OversizeLineCount() { return oversize().load(); }

int64_t GeoHashGGADecoder::InputByte(uint8_t b) {
  if (step == -2) {
    if (b == '\n') step = -1;
    return 0;
  }
  if (step != 0) {
    cache.clear();
    step = 0;
  }
  if (cache.empty()) {
    if (b != '$') {
      step = -1;
      return -1;
    }
    cache.push_back('$');
    return 0;
  }
  if (cache.size() >= kMaxLine) {
    oversize().fetch_add(1);
    cache.clear();
    step = b == '\n' ? -1 : -2;
    return -1;
  }
  cache.push_back(static_cast<char>(b));
  if (b != '\n') return 0;
  step = cache.find("GGA,") != std::string::npos ? 1 : -1;
  return step;
}

std::string GeoHashGGADecoder::GetGGA() {
  if (step != 1) return "";
  const std::string line = corekit::Trim(cache);
  size_t commas = 0;
  for (char c : line) commas += c == ',';
  if (commas + 1 > 3) return line;
  // The line holds "GGA,", so it has a first ",".
  const std::string hash = corekit::Trim(std::string_view(line).substr(line.find(',') + 1));
  auto [lat, lng] = DecodeGeoHash(hash);
  if (std::isnan(lat) || std::isnan(lng)) return "";
  gis::NMEA rec;
  rec.InitNMEA0183();
  rec.SetLat(lat);
  rec.SetLng(lng);
  rec.SiteNo = hash;
  return rec.Encode();
}

std::pair<std::any, corekit::Error> CreateGeoHashGGADecoder(const corekit::Args&) {
  return {corekit::ObjectPtr(std::make_shared<GeoHashGGADecoder>()), {}};
}

}  // namespace geohash
