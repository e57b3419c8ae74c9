// The frame package's set-up: the frame velocity plugin
// "gnss.vrs.itrf.velocity", the frame offset plugin "gnss.vrs.itrf.offset",
// the network bias plugin "plgs.itrf.corstype.bias" and the S2 frame offset
// plugin "plgs.s2itrf.offset". Call from the starting thread; calling again
// does nothing.
#pragma once

namespace itrf {

void Register();

}  // namespace itrf
