// Connection maps from configuration values.
#pragma once

#include <string_view>

#include "corekit/strmap.h"
#include "hux/MyProj/wrapper/super_value.h"

namespace sputils {

// Adds conf to m and returns it: an object's "url" text (URL-form) first,
// then every member as its text (containers as JSON), so members win and
// "url" is a key too; a string is read as URL-form text; none or any other
// kind leaves m as it is.
corekit::StrMap SV2ConfMap(const wrapper::SuperValue& conf, corekit::StrMap m = {});

// The settings of a canonical key text (URL-form "k=v&...").
corekit::StrMap KeyConfMap(std::string_view key);

}  // namespace sputils
