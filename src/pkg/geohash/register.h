// The geohash package's set-up: "cell.geohash" and "ggadecoder.geohash".
// Call from the starting thread; calling again does nothing.
#pragma once

namespace geohash {

void Register();

}  // namespace geohash
