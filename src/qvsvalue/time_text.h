// Readers of the time texts that text nodes may hold.
// Pure functions, any thread.
#pragma once

#include <optional>
#include <string_view>

#include "corekit/time.h"

namespace qvsvalue {

// A date-time text read in local time: yyyy-mm-ddThh:mi:ssZ (the Z a
// letter), yyyy-mm-dd hh:mi:ss, yyyy/mm/dd hh:mi:ss.
std::optional<corekit::Time> ParseDateTimeText(std::string_view text);

// A time text in the first of these forms that reads it whole: RFC 3339
// in its own zone; the three forms of ParseDateTimeText; and, between
// double quotes, RFC 3339 with up to nine fraction digits, RFC 850
// ("Monday, 02-Jan-06 15:04:05 MST"), RFC 1123 with a zone name or with
// a numeric zone ("Mon, 02 Jan 2006 15:04:05 -0700").
std::optional<corekit::Time> ParseTimeText(std::string_view text);

}  // namespace qvsvalue
