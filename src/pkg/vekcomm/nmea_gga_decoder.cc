/*
 * Makes a new decoder per call, wrapped as the ObjectPtr that createAs looks for.
 */
#include "pkg/vekcomm/nmea_gga_decoder.h"

#include <memory>

namespace vekcomm {

std::pair<std::any, corekit::Error> CreateNmeaGGADecoder(const corekit::Args&) {
  return {corekit::ObjectPtr(std::make_shared<NmeaGGADecoder>()), {}};
}

}  // namespace vekcomm
