// The converter package's set-up: the converter type "converter.rtcm3x"
// registered. Call from the starting thread before converters are made;
// calling again does nothing.
#pragma once

namespace converter {

void Register();

}  // namespace converter
