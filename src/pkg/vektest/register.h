// The benchmark package's set-up: the converter package's, the sample
// epoch decoded and the plugin type "plgs.vektest" registered. Call from the starting thread before
// plugins load; calling again does nothing.
#pragma once

namespace vektest {

void Register();

}  // namespace vektest
