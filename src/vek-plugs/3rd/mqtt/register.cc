/*
 * Binds the two MQTT session names to their creation functions; std::call_once keeps repeated or
 * concurrent calls from registering them twice.
 */
#include "vek-plugs/3rd/mqtt/register.h"

#include <mutex>

#include "corekit/factory/factory.h"
#include "vek-plugs/3rd/mqtt/mqtt_sessions.h"

namespace mqtt {

void Register() {
  static std::once_flag once;
  std::call_once(once, [] {
    factory::RegisterCreateFunc("pub.mqtt", CreateGnssPubMqttSession);
    factory::RegisterCreateFunc("sub.mqtt", CreateSubMqttSession);
  });
}

}  // namespace mqtt
