// The settings rules of the network plugins: text keys are applied only
// when present and non-empty, so a later definition cannot clear them.
// Thread rules are the caller's.
#pragma once

#include <string>
#include <string_view>

#include "hux/MyProj/wrapper/super_value.h"

namespace plgnet {

// Takes the key's text when present, non-empty and different; true when
// the field changed.
bool ApplyConfText(const wrapper::SuperValue& conf, std::string_view key, std::string& field);
// The same for a boolean text (corekit::TryStrToBool).
bool ApplyConfBool(const wrapper::SuperValue& conf, std::string_view key, bool& field);

}  // namespace plgnet
