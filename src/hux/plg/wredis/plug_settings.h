// The settings of this package's plugin types, declared beside their
// registration (see hux/plg/plgbase/settings_decl.h).
#pragma once

#include <string>
#include <vector>

#include "hux/plg/plgbase/settings_decl.h"

namespace wredis {

void DeclarePlugSettings();

// The settings of a Redis client, each key after prefix ("redis.").
std::vector<plgbase::Setting> RedisClientSettings(const std::string& prefix);

}  // namespace wredis
