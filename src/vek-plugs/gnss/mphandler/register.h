// Registration of the mount-point handlers: "mp.plgwrapper" and the list
// plugin "plgs.mplst". Call once at package set-up; later calls do
// nothing.
#pragma once

namespace mphandler {

void Register();

}  // namespace mphandler
