// Registers "plgs.corsplus.gw". The caster engine it runs is the caster
// package's "stellix.caster".
#pragma once

namespace corsplusgw {

void Register();

}  // namespace corsplusgw
