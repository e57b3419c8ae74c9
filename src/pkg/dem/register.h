// The height package's set-up: the height grid plugin
// "gnss.interpose.v2023" and the S2 value plugin "plgs.s2interpose". Call
// from the starting thread; calling again does nothing.
#pragma once

namespace dem {

void Register();

}  // namespace dem
