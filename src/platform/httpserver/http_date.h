// HTTP dates (RFC 7231): written in IMF-fixdate form, read in any of its
// three forms. Thread-safe.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "corekit/time.h"

namespace httpserver {

// "Mon, 02 Jan 2006 15:04:05 GMT" of the instant.
std::string FormatHTTPDate(const corekit::Time& t);

// IMF-fixdate, rfc850-date ("Monday, 02-Jan-06 15:04:05 GMT") or
// asctime-date ("Mon Jan  2 15:04:05 2006"), as a UTC time.
std::optional<corekit::Time> ParseHTTPDate(std::string_view text);

}  // namespace httpserver
