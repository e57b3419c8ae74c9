// The operation sets through which the caster front ends reach the position
// and account plugins: cell makers, GGA decoders, the authenticator and the
// frame converters. Implementations derive from corekit::Object and from
// the sets they offer; callers probe for them with dynamic_cast.
#pragma once

#include <any>
#include <array>
#include <cstdint>
#include <string>
#include <utility>

#include "corekit/args.h"
#include "corekit/error.h"
#include "corekit/strmap.h"

namespace vekcomm {

// (latitude, longitude, height) in degrees and metres: the argument of a
// cell maker's value request and the point of its answer.
using Blh = std::array<double, 3>;

// A cell and its reference point. Makers here give texts as cells.
struct CellPoint {
  std::any cell;
  double lat = 0;
  double lng = 0;
  double h = 0;
};

// Two positions share a cell exactly when their cell values are equal (two
// texts, or two empty values).
bool SameCell(const std::any& a, const std::any& b);

// Shared by every rover connection of a front end: GetCell must be safe for
// concurrent calls. A maker may also offer utils::IGetValue: request 1 with
// one Blh (a cell's reference point) answers corekit::Args{cell, Blh} with
// the point at which upstream data for that cell is requested.
class VrsCellMaker {
 public:
  virtual ~VrsCellMaker() = default;
  // Makers without a height of their own return the given one.
  virtual CellPoint GetCell(double lat, double lng, double h) = 0;
};

// One per rover connection, fed by its reader thread only.
class GGADecoder {
 public:
  virtual ~GGADecoder() = default;
  // The sentence the last InputByte completed; valid until the next byte.
  virtual std::string GetGGA() = 0;
  // 1 when this byte completed a GGA sentence; anything else means none.
  virtual int64_t InputByte(uint8_t b) = 0;
};

// Login, ping and logout texts are URL-form.
class Authenticator {
 public:
  virtual ~Authenticator() = default;
  virtual std::pair<std::string, corekit::Error> Login(const std::string& text) = 0;
  virtual void Logout(const std::string& text) = 0;
  virtual std::pair<std::string, corekit::Error> Ping(const std::string& text) = 0;
};

struct ItrfOffsetResult {
  bool ok = false;
  std::any item;
  double x = 0;
  double y = 0;
  double z = 0;
};

// Frame conversion of Earth-centred XYZ in metres. Frame codes are those of
// ItrfText2Flag. One argument order for every plugin: the item, the
// coordinates, source and target codes, then the plugin's extra arguments.
class VrsItrfConverter {
 public:
  virtual ~VrsItrfConverter() = default;
  // The conversion data that applies at the position; possibly none.
  virtual std::any GetItrfOffsetItem(double lat, double lng, double h, const corekit::Args& extra) = 0;
  virtual std::string GetItrfOffsetItemStatus(const std::any& item) = 0;
  // With no item the converter finds it; ok is false when it cannot convert.
  virtual ItrfOffsetResult ItrfOffset(const std::any& item, double x, double y, double z, uint8_t src, uint8_t dst,
                                      const corekit::Args& extra) = 0;
};

// Preferred over VrsItrfConverter when offered. The options carry "srcItrf"
// and "dstItrf" as decimal frame codes, plus the caller's own keys.
class VrsItrfConverterEx {
 public:
  virtual ~VrsItrfConverterEx() = default;
  virtual std::pair<std::array<double, 3>, bool> ConvertXyz(const std::array<double, 3>& xyz,
                                                            const corekit::StrMap& options) = 0;
};

}  // namespace vekcomm
