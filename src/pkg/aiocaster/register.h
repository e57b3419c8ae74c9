// Registers "plgs.aio.caster" and the caster it runs ("stellix.aiocaster").
#pragma once

namespace aiocaster {

void Register();

}  // namespace aiocaster
