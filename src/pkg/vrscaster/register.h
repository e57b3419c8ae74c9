// Registers "plgs.vrs.caster". The caster engine it runs is the caster
// package's "stellix.caster", registered there once.
#pragma once

namespace vrscaster {

void Register();

}  // namespace vrscaster
