/*
 * Turns the raw path and query of a URL into usable text and back. ParseQuery cuts the query at
 * its separators before it decodes the pieces, so an escaped "&" or "=" stays part of its key or
 * value. EscapePath and UnescapePath work byte by byte and know nothing of UTF-8. The functions
 * keep no state between calls.
 */
#include "platform/httpserver/url_path.h"

#include "corekit/files.h"
#include "corekit/url_form.h"

namespace httpserver {
namespace {

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool KeepInPath(unsigned char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  switch (c) {
    case '-': case '_': case '.': case '~':
    case '$': case '&': case '+': case ',': case '/': case ':': case ';': case '=': case '@':
      return true;
    default:
      return false;
  }
}

// QueryUnescape gives the empty text for a malformed escape; a non-empty
// input cannot decode to nothing, so that is how a failure shows.
std::optional<std::string> QueryComponent(std::string_view s) {
  std::string out = corekit::QueryUnescape(s);
  if (out.empty() && !s.empty()) return std::nullopt;
  return out;
}

}  // namespace

Values ParseQuery(std::string_view rawQuery) {
  Values out;
  while (!rawQuery.empty()) {
    size_t amp = rawQuery.find('&');
    std::string_view item = rawQuery.substr(0, amp);
    rawQuery = amp == std::string_view::npos ? std::string_view() : rawQuery.substr(amp + 1);
    if (item.empty() || item.find(';') != std::string_view::npos) continue;
    size_t eq = item.find('=');
    // Without "=", eq is npos and substr takes the whole item as the key; the value is then empty,
    // so "c" gives one empty value.
    auto key = QueryComponent(item.substr(0, eq));
    auto value = QueryComponent(eq == std::string_view::npos ? std::string_view() : item.substr(eq + 1));
    if (!key || !value) continue;
    out[*key].push_back(std::move(*value));
  }
  return out;
}

std::string EscapePath(std::string_view path) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(path.size());
  // Unsigned, since a byte such as 0xC3 would be negative in a signed char and index outside kHex;
  // here it gives 'C' and '3'.
  for (unsigned char c : path) {
    if (KeepInPath(c)) {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back('%');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 15]);
    }
  }
  return out;
}

std::optional<std::string> UnescapePath(std::string_view escaped) {
  std::string out;
  out.reserve(escaped.size());
  for (size_t i = 0; i < escaped.size(); i++) {
    if (escaped[i] != '%') {
      out.push_back(escaped[i]);
      continue;
    }
    // Both digits must lie inside the text: "/a%2" has size 4 and its "%" at 2, so 2 + 2 >= 4
    // fails.
    if (i + 2 >= escaped.size()) return std::nullopt;
    int hi = HexValue(escaped[i + 1]), lo = HexValue(escaped[i + 2]);
    if (hi < 0 || lo < 0) return std::nullopt;
    out.push_back(static_cast<char>(hi * 16 + lo));
    i += 2;
  }
  return out;
}

std::string CleanURLPath(std::string_view path) {
  if (path.empty()) return "/";
  std::string rooted;
  rooted.reserve(path.size() + 1);
  if (path[0] != '/') rooted.push_back('/');
  rooted.append(path);
  std::string clean = corekit::CleanPath(rooted);
  // Puts back the slash that cleaning took: "//a//b/" becomes "/a/b", then "/a/b/". The root
  // already ends in one and must not become "//".
  if (rooted.back() == '/' && clean != "/") clean += '/';
  return clean;
}

}  // namespace httpserver
