// Texts the HTTP client plugins show on their status pages and write to
// the log: URLs, reply headers and fetched documents can carry passwords
// and tokens, which never appear there in the clear. Thread-safe (no
// state).
#pragma once

#include <string>
#include <string_view>

#include "platform/httpserver/header_map.h"

namespace plgnet {

// The URL with the password of its user part and the values of
// secret-looking query parameters as "********".
std::string MaskedURL(std::string_view url);

// text with every occurrence of url written as MaskedURL(url): transport
// errors quote the URL they failed on.
std::string MaskedURLIn(std::string text, std::string_view url);

// JSON text (object or array) with its secret-looking members masked,
// indented; any other text as it is.
std::string MaskedJSONText(std::string_view text);

// One "name:[v1 v2]\r\n" line per header; credential headers show
// "********".
std::string MaskedHeaderText(const httpserver::HeaderMap& h);

}  // namespace plgnet
