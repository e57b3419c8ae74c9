// The region package's set-up: the cell maker "cell.vrsRegion". Call from
// the starting thread; calling again does nothing.
#pragma once

namespace vrsregion {

void Register();

}  // namespace vrsregion
