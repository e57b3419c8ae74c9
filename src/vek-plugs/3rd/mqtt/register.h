// The MQTT session package's set-up: "pub.mqtt" and "sub.mqtt" registered
// in the factory. Call from the starting thread; calling again does
// nothing.
#pragma once

namespace mqtt {

void Register();

}  // namespace mqtt
