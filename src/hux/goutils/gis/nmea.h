// gis::NMEA: one GGA sentence as its fifteen fields, kept as the texts that
// arrived; numbers are read only by the getters. The record checks the
// XOR checksum, turns the degree-and-minute fields into signed decimal
// degrees and back, and encodes itself with a fresh checksum.
//
// A plain value: one thread at a time; keep one per rover connection and
// reuse it, or make one per sentence.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "corekit/error.h"
#include "corekit/time.h"

namespace gis {

// The built-in sample (its stated checksum "71" is wrong; the body gives
// "6C"). The geohash GGA decoder fills its sentences from it.
inline constexpr std::string_view kNMEA0183Sample =
    "$GNGGA,010918.00,3025.36715396,N,11427.95302424,E,1,12,0.9,0,M,0,M,1.0,0129*71";

class NMEA {
 public:
  // Sentence fields in sentence order.
  std::string Type;  // talker and sentence, never tested
  std::string UTCStr;
  std::string B;  // ddmm.mmmm
  std::string DirB;
  std::string L;  // dddmm.mmmm
  std::string DirL;
  std::string Quality;
  std::string NumberOfSVs;
  std::string HDOP;
  std::string Height;  // above mean sea level
  std::string HeightU;
  std::string HeightGeoid;
  std::string HeightGeoidU;
  std::string DGPSAge;
  std::string SiteNo;

  std::string CRCCode;  // the two characters after "*" as received; empty when the sentence had no "*"
  std::string NMEAStr;  // the received sentence, trimmed
  bool IsOK = false;    // the received checksum matched; false when there was none

  // 0 for text shaped as a sentence with at least 15 fields (the checksum
  // only sets IsOK), -1 otherwise. The shape is "$...*hh", or "$..." with
  // no "*" at all (receivers may leave the checksum out). Blanks, tabs
  // and line ends around the sentence are ignored; fields beyond the
  // fifteenth are dropped.
  int64_t ParseText(std::string_view text);
  // "$", the fields joined by ",", "*" and two upper-case hex digits; no
  // line end. Widens the longitude first.
  std::string Encode();
  // Encode() + "\r\n".
  std::string EncodeBuf();
  NMEA Clone();
  // Pads L with leading "0" to five characters before its ".".
  void CheckLngLatDDMM();
  // ParseText(kNMEA0183Sample): IsOK stays false.
  void InitNMEA0183();

  // Signed decimal degrees rounded to 9 decimals; 0 for an empty,
  // unreadable or zero field. Only a one-letter "S"/"s" ("W"/"w") turns
  // the sign.
  double GetLat() const;
  double GetLng() const;
  // Height + HeightGeoid (the ellipsoidal height), unreadable parts 0.
  double GetHeight() const;
  // (longitude, latitude, height).
  std::array<double, 3> GetPosi() const;
  // (latitude, longitude, height).
  std::array<double, 3> GetPosiBLH() const;
  std::array<double, 3> GetEcefXyz() const;

  void SetLat(double deg);
  void SetLng(double deg);
  // Height "%.3f", HeightGeoid "0", HeightU "M".
  void SetHeight(double m);
  // Moves north (east) by fixed degrees per kilometre, whatever the latitude.
  void OffsetLat(double m);
  void OffsetLng(double m);
  // Moves by a random 0 to max metres in steps of 0.1 mm, north, east or up;
  // the height move folds the geoid separation into the altitude.
  void OffsetLatRand(double max);
  void OffsetLngRand(double max);
  void OffsetHeightRand(double max);

  // Today's UTC date with UTCStr, in UTC; near midnight the date may be the
  // wrong day.
  std::pair<corekit::Time, corekit::Error> GetTime() const;
  // UTCStr = hhmmss of t in UTC.
  void SetTime(const corekit::Time& t);
  void UpdateUTCTime();
};

// Signed decimal degrees of a degree-and-minute field (ddmm.mmmm) and its
// direction, rounded to 9 decimals: none when the field does not read as a
// number (an empty one too), 0 for 0. Only a direction of exactly one
// letter, neg in either case, turns the sign.
std::optional<double> DDMMToDeg(const std::string& text, const std::string& dir, char neg);

// Degree-and-minute text of x >= 0: at least two degree digits, minutes
// with eight decimals and two integer digits ("5.5" -> "0530.00000000").
std::string Deg2DDMM(double x);

}  // namespace gis
