// Registration of the MQTT 3.1.1 stream object types.
#pragma once

namespace mqttv3 {

// "sp.mqttv3client" and "sp.mqttv3" (one store, key "connstr", "user",
// "pass", "clientid", "connrand", "keepalive"). Call once at package
// set-up; later calls do nothing.
void Register();

}  // namespace mqttv3
