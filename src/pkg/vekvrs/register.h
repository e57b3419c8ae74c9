// Registers "sp.vekvrs" once.
#pragma once

namespace vekvrs {

void Register();

}  // namespace vekvrs
