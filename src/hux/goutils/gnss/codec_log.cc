/*
 * Binds the logger reference once, on first call; C++ makes that initialization thread-safe.
 */
#include "hux/goutils/gnss/codec_log.h"

#include "corekit/immortal.h"

namespace gnss {

corekit::SysLogger& CodecLog() {
  static corekit::SysLogger& logger = corekit::Immortal<corekit::SysLogger>("gnss");
  return logger;
}

}  // namespace gnss
