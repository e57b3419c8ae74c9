// Texts the HTTP client plugins show on their status pages and write to
// the log: reply headers and fetched documents can carry passwords and
// tokens, which never appear there in the clear (URLs go through
// utils::MaskSecretText). Thread-safe (no state).
#pragma once

#include <string>
#include <string_view>

#include "platform/httpserver/header_map.h"

namespace plgnet {

// JSON text (object or array) with its secret-looking members masked,
// indented; any other text as it is.
std::string MaskedJSONText(std::string_view text);

// One "name:[v1 v2]\r\n" line per header; credential headers show
// "********".
std::string MaskedHeaderText(const httpserver::HeaderMap& h);

}  // namespace plgnet
