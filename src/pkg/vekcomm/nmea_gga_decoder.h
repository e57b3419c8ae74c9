// "ggadecoder.nmea": the NMEA stream decoder of one rover connection,
// passing on the sentences that contain "GGA". Fed by that connection's
// thread only.
#pragma once

#include <any>
#include <string>
#include <utility>

#include "corekit/args.h"
#include "corekit/error.h"
#include "corekit/object.h"
#include "hux/goutils/gis/nmea_decoder.h"
#include "pkg/vekcomm/contracts.h"

namespace vekcomm {

class NmeaGGADecoder : public corekit::Object, public GGADecoder {
 public:
  // The sentence from "$" to its checksum characters, or to its line end
  // when it came without one; the checksum is not verified here.
  std::string GetGGA() override { return inner.GetNMEAText(); }
  // 1 for a completed sentence containing "GGA", else 0.
  int64_t InputByte(uint8_t b) override { return inner.InputByte(b) == 1 && inner.CheckIsGGA() ? 1 : 0; }

 private:
  gis::NmeaDecoder inner;
};

// The creation function of "ggadecoder.nmea"; no key is read.
std::pair<std::any, corekit::Error> CreateNmeaGGADecoder(const corekit::Args& args);

}  // namespace vekcomm
