// Registration of the binary request/response nodes.
#pragma once

namespace mqmsg {

// "sp.mqbinmsgreq" and "sp.mqbinmsgresp", each with a store of its own
// keyed by "debug", "consumernum" and the keys beginning "req." or
// "resp.". Call once at package set-up; later calls do nothing.
void Register();

}  // namespace mqmsg
