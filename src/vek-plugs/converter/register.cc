/*
 * Binds the RTCM converter's creation function to its factory name, once however often or
 * concurrently it is called.
 */
#include "vek-plugs/converter/register.h"

#include <mutex>

#include "corekit/factory/factory.h"
#include "vek-plugs/converter/rtcm3x_converter.h"

namespace converter {

void Register() {
  static std::once_flag once;
  std::call_once(once, [] { factory::RegisterCreateFunc("converter.rtcm3x", createRtcm3xConverterFunc); });
}

}  // namespace converter
