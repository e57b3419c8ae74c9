// Configurations shown in the change history and the load-warning list
// pass through here first, so passwords and keys never appear in them.
#pragma once

#include "hux/MyProj/wrapper/super_value.h"

namespace plgbase {

// A deep copy (outside the pooled arena) in which every member with a
// secret-looking name (utils::IsSecretName), at any depth, holds
// "********" instead of its value (an empty text stays empty), and every
// other text is masked by utils::MaskSecretText (URLs and connection texts
// with credentials); a text is masked as a whole. None for none.
wrapper::SuperValue MaskSecrets(const wrapper::SuperValue& v);

}  // namespace plgbase
