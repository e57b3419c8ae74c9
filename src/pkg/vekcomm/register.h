// The position contracts' set-up: "cell.vek", "ggadecoder.nmea" and the
// "http" and "https" fetch schemes ("file" comes with the fetch registry).
// Call from the starting thread before cell makers are made; calling again
// does nothing.
#pragma once

namespace vekcomm {

void Register();

}  // namespace vekcomm
