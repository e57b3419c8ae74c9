// Paths and queries of request URLs: escaping, unescaping, cleaning and
// query parsing, the way the server, the routers and the file server need
// them. Thread-safe (pure functions).
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace httpserver {

// Query parameters: each key with its values in the order given.
using Values = std::map<std::string, std::vector<std::string>>;

// "&"-separated key=value items, both query-unescaped ("+" is a blank);
// an item whose key or value has a malformed "%" escape is dropped, and so
// is an item holding ";".
Values ParseQuery(std::string_view rawQuery);

// The path as it goes into a URL: every byte other than ASCII letters,
// digits, "-_.~" and "$&+,/:;=@" as "%XX" (upper-case hexadecimal).
std::string EscapePath(std::string_view path);

// "%XX" escapes decoded ("+" stays); none for a malformed escape.
std::optional<std::string> UnescapePath(std::string_view escaped);

// The canonical form of a URL path: rooted, no empty, "." or ".."
// segments, a trailing "/" kept ("" gives "/").
std::string CleanURLPath(std::string_view path);

}  // namespace httpserver
