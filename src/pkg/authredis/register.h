// Package set-up of the account plugin.
#pragma once

namespace authredis {

// Registers "corsauth.redis". Idempotent.
void Register();

}  // namespace authredis
