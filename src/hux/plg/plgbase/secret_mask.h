// Configurations shown in the change history and the load-warning list
// pass through here first, so passwords and keys never appear in them.
#pragma once

#include <string_view>

#include "hux/MyProj/wrapper/super_value.h"

namespace plgbase {

// Whether a member name looks like it holds a secret: it contains "pass",
// "secret", "token" or "key", in any case.
bool IsSecretKey(std::string_view key);

// A deep copy (outside the pooled arena) in which every member with a
// secret-looking name, at any depth, holds "********" instead of its value
// (an empty text stays empty). None for none.
wrapper::SuperValue MaskSecrets(const wrapper::SuperValue& v);

}  // namespace plgbase
