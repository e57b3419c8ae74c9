// The conversion test pages of the frame plugins: the point ("xyz", else
// "blh" longitude, latitude, height) and the frame names "srcitrf" and
// "dstitrf" in the RTCM toolkit's map (ITRF2014 is 4). A missing piece is
// answered {"code":-1,"msg":...} here. The request thread only.
#pragma once

#include <cstdint>
#include <optional>

#include "hux/plg/plgnet/plg_http_rec.h"
#include "pkg/itrf/pivot_convert.h"

namespace itrf {

struct ConvRequest {
  Xyz xyz{};
  uint8_t src = 0;
  uint8_t dst = 0;
};

// "xyz is empty!", "srcitrf is empty!", "dstitrf is empty!" in that order.
std::optional<ConvRequest> ReadConvRequest(plgnet::PlgHttpRec& rec);

}  // namespace itrf
