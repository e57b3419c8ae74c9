// The S2 package's set-up: the cell maker "cell.s2". Call from the starting
// thread; calling again does nothing.
#pragma once

namespace s2u {

void Register();

}  // namespace s2u
