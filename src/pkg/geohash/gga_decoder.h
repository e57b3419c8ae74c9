// "ggadecoder.geohash": reads a rover's lines, which are either whole GGA
// sentences or a short "$..GGA,<geohash>" line, and gives a GGA sentence
// at the centre of the geohash for the latter.
//
// A line holds at most kMaxLine bytes: a longer one is refused where it
// passes the bound and the rest of it is dropped up to its line feed
// (counted in OversizeLineCount), so a rover that never ends its line
// cannot grow the buffer.
//
// One decoder per connection, fed by its reader thread only.
#pragma once

#include <any>
#include <cstdint>
#include <string>
#include <utility>

#include "corekit/args.h"
#include "corekit/error.h"
#include "corekit/object.h"
#include "pkg/vekcomm/contracts.h"

namespace geohash {

// Line feed included.
inline constexpr size_t kMaxLine = 1024;

// Lines dropped for their length, by every decoder of the process.
int64_t OversizeLineCount();

class GeoHashGGADecoder : public corekit::Object, public vekcomm::GGADecoder {
 public:
  // 1 at the line feed of a line containing "GGA,"; -1 where a line is
  // refused (a first byte other than "$", another line, or one too long);
  // else 0.
  int64_t InputByte(uint8_t b) override;
  // The completed line's sentence: a line of more than three fields as it
  // is (trimmed, checksum not verified); else the sample sentence moved to
  // the geohash's centre with the geohash as station id; "" for a bad
  // geohash or when no line is complete.
  std::string GetGGA() override;

 private:
  // 0 collecting; 1 a GGA line is complete; -1 refused; -2 dropping the
  // rest of an overlong line.
  int8_t step = 0;
  std::string cache;  // the current line from its "$", line end included
};

std::pair<std::any, corekit::Error> CreateGeoHashGGADecoder(const corekit::Args& args);

}  // namespace geohash
