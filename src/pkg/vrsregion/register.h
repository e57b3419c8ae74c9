// The region package's set-up: the cell maker "cell.vrsRegion" and the
// service region plugin "plgs.vrs.region". Call from the starting thread;
// calling again does nothing.
#pragma once

namespace vrsregion {

void Register();

}  // namespace vrsregion
