// Request and reply texts kept for status pages (the last request of a
// path, the request traces): credentials in headers and secret members of
// bodies never reach them in the clear.
#pragma once

#include <string>
#include <string_view>

#include "platform/httpserver/header_map.h"

namespace plgnet {

// The header lines "%s%s%s%s": name, ":", "[" values joined by " " "]",
// "\n". Authorization, Cookie and secret-looking headers show "********".
std::string HeaderLines(const httpserver::HeaderMap& h);

// A JSON body with its secret-looking members masked; any other non-empty
// body only by its size, as it may be a form holding a password.
std::string MaskedBody(std::string_view body);

}  // namespace plgnet
