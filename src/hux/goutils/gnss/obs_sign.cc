/*
 * Derives the satellite text from the stored system and PRN.
 */
#include "hux/goutils/gnss/obs_sign.h"

#include "hux/goutils/gnss/navi_sys.h"

namespace gnss {

std::string GnssObsSign::PrnId() const { return GetPrnStrCode(SatId, NaviSys); }

}  // namespace gnss
