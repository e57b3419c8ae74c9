#include "hux/goutils/gnss/codec_log.h"

namespace gnss {

corekit::SysLogger& CodecLog() {
  static corekit::SysLogger logger("gnss");
  return logger;
}

}  // namespace gnss
