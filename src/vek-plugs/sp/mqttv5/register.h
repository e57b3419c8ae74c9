// Registration of the MQTT 5 stream object types.
#pragma once

namespace mqttv5 {

// "sp.mqttv5client" and "sp.mqtt" (one store, key "connstr", "user",
// "pass", "clientid", "connrand"). Call once at package set-up; later
// calls do nothing.
void Register();

}  // namespace mqttv5
