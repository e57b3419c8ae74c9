// Reason phrases of HTTP status codes. Thread-safe.
#pragma once

#include <string>

namespace httpserver {

// "Not Found" for 404; the empty text for a code without a phrase.
std::string StatusText(int code);

// Whether a reply of this status may carry a body (not 1xx, 204, 304).
bool BodyAllowedForStatus(int code);

}  // namespace httpserver
