/*
 * Instantiates the shared MsmRecord code once for the MSM5 field layout.
 */
#include "hux/goutils/gnss/msm5.h"

#include "hux/goutils/gnss/msm_record_inl.h"

namespace gnss {

template class MsmRecord<RtcmRawMsm5>;

}  // namespace gnss
