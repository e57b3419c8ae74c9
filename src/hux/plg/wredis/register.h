// Package set-up of wredis: the Redis publish/subscribe plugin types.
#pragma once

namespace wredis {

// Registers "wredis.ex", "wredis.test", "wredis.sub" and "wredis.pub".
// Call once at package set-up.
void Register();

}  // namespace wredis
