/*
 * Splits a sentence into fifteen text fields and joins them again, both driven by the member table
 * kFields, so its order is the field order of the sentence. Parsing and encoding also pad the
 * longitude, and Clone relies on the two being inverse.
 */
#include "hux/goutils/gis/nmea.h"

#include <fmt/format.h>

#include <cmath>

#include "hux/goutils/gis/nmea_checksum.h"

namespace gis {

namespace {

constexpr std::array<std::string NMEA::*, 15> kFields = {
    &NMEA::Type,         &NMEA::UTCStr,      &NMEA::B,     &NMEA::DirB,   &NMEA::L,       &NMEA::DirL,
    &NMEA::Quality,      &NMEA::NumberOfSVs, &NMEA::HDOP,  &NMEA::Height, &NMEA::HeightU, &NMEA::HeightGeoid,
    &NMEA::HeightGeoidU, &NMEA::DGPSAge,     &NMEA::SiteNo};

bool isTrimmed(char c) { return c == ' ' || c == '\r' || c == '\n' || c == '\t'; }

std::string_view trim(std::string_view s) {
  while (!s.empty() && isTrimmed(s.front())) s.remove_prefix(1);
  while (!s.empty() && isTrimmed(s.back())) s.remove_suffix(1);
  return s;
}

}  // namespace

int64_t NMEA::ParseText(std::string_view text) {
  IsOK = false;
  text = trim(text);
  // The length test also keeps the index size - 3 below within the text.
  if (text.size() <= 5 || text.front() != '$') return -1;
  const bool summed = text[text.size() - 3] == '*';
  if (!summed && text.find('*') != std::string_view::npos) return -1;
  NMEAStr.assign(text);
  CRCCode.assign(summed ? text.substr(text.size() - 2) : std::string_view());
  // Drops the '$' and, when present, the '*' with its two digits: 4 characters in all.
  const std::string_view body = summed ? text.substr(1, text.size() - 4) : text.substr(1);

  // Cut first: a short sentence leaves the fields as they were.
  std::array<std::string_view, kFields.size()> parts;
  size_t n = 0;
  // Runs one step past the end so that the last field is closed without a comma; fields after the
  // fifteenth are ignored.
  for (size_t i = 0, start = 0; i <= body.size() && n < parts.size(); ++i) {
    if (i < body.size() && body[i] != ',') continue;
    parts[n++] = body.substr(start, i - start);
    start = i + 1;
  }
  if (n < parts.size()) return -1;
  for (size_t i = 0; i < parts.size(); ++i) (this->*kFields[i]).assign(parts[i]);
  // A missing or wrong checksum clears IsOK, yet the call still returns 0. The size test must come
  // first because both digits are indexed.
  IsOK = CRCCode.size() == 2 && NmeaXor(body) == NmeaChecksumDigits(CRCCode[0], CRCCode[1]);
  CheckLngLatDDMM();
  return 0;
}

// Pads the degrees to three digits: "9030.5" has its dot at 4 and becomes "09030.5". An empty
// longitude stays empty.
void NMEA::CheckLngLatDDMM() {
  if (L.empty()) return;
  size_t dot = L.find('.');
  const int64_t pos = dot == std::string::npos ? -1 : static_cast<int64_t>(dot);
  if (pos >= 5) return;
  L.insert(0, static_cast<size_t>(5 - pos), '0');
}

// Not const, because the padding changes L in this object. The checksum covers what lies between
// '$' and '*'.
std::string NMEA::Encode() {
  CheckLngLatDDMM();
  std::string out = "$";
  for (size_t i = 0; i < kFields.size(); ++i) {
    if (i > 0) out += ',';
    out += this->*kFields[i];
  }
  const uint8_t sum = NmeaXor(std::string_view(out).substr(1));
  fmt::format_to(std::back_inserter(out), "*{:02X}", sum);
  return out;
}

std::string NMEA::EncodeBuf() { return Encode() + "\r\n"; }

// Goes through text, so the copy's checksum is computed anew from the fields.
NMEA NMEA::Clone() {
  NMEA copy;
  copy.ParseText(Encode());
  return copy;
}

void NMEA::InitNMEA0183() { ParseText(kNMEA0183Sample); }

// 30.42 gives 30 and 25.2 minutes, hence "3025.20000000".
std::string Deg2DDMM(double x) {
  double whole = std::trunc(x);
  // Minutes that round up to 60 in the eighth decimal are the next degree:
  // "3060.00000000" is no position.
  double minutes = std::round((x - whole) * 60 * 1e8) / 1e8;
  if (minutes >= 60) {
    whole += 1;
    minutes -= 60;
  }
  return fmt::format("{:02.0f}{:011.8f}", whole, minutes);
}

}  // namespace gis
