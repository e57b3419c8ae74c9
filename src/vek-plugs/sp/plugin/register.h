// Registration of the stream bridge plugin types.
#pragma once

namespace plugin {

// "plgs.spex", "plgs.spcpy" and "plgs.sp2ex". Call once at package set-up;
// later calls do nothing.
void Register();

}  // namespace plugin
