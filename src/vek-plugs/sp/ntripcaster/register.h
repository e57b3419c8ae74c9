// Registration of the caster package: the caster plugin "stellix.caster",
// the relay runner "caster", the caster node "ntripcaster" (key "addr"),
// the rover publisher "sp.caster.pub.ntripclient" (key "connstr",
// "maxonline", "mountpoint", "auth", "mpflag") and the source node
// "sp.caster.ntripserver" / "sp.caster.ntripsvr" / "sp.caster.ntripserv"
// (key "connstr", "maxonline", "mountpoint", "auth", "copybuf"). Call once
// at package set-up; later calls do nothing.
#pragma once

namespace ntripcaster {

void Register();

}  // namespace ntripcaster
