/*
 * Escapes text byte by byte under two rules and undoes both with one decoder. QueryEscape and
 * UrlEncode0 differ in which bytes they pass through and share AppendPercent for the rest. Both
 * escape "+" and "%" themselves, so QueryUnescape can read those two as markup.
 */
#include "corekit/url_form.h"

namespace corekit {
namespace {

constexpr char kUpperHex[] = "0123456789ABCDEF";

// Takes an unsigned char so that the high half indexes kUpperHex from 0 to 15: "/" is 0x2F and
// gives "%2F".
void AppendPercent(std::string& out, unsigned char c) {
  out += '%';
  out += kUpperHex[c >> 4];
  out += kUpperHex[c & 15];
}

bool IsUnreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
         c == '.' || c == '~';
}

bool IsMinimalEscaped(unsigned char c) {
  return c < 0x20 || c == '%' || c == '&' || c == '+' || c == '=' || c == '?';
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::string QueryEscape(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (unsigned char c : s) {
    if (IsUnreserved(c)) {
      out += static_cast<char>(c);
    } else if (c == ' ') {
      out += '+';
    } else {
      AppendPercent(out, c);
    }
  }
  return out;
}

std::string UrlEncode0(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (unsigned char c : s) {
    if (IsMinimalEscaped(c)) {
      AppendPercent(out, c);
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

std::string QueryUnescape(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    if (c == '+') {
      out += ' ';
    } else if (c != '%') {
      out += c;
    } else {
      // For "ab%4", i is 2 and i + 2 is not below 4, so hi is -1, s[i + 2] is not read and the
      // result is empty.
      int hi = i + 2 < s.size() ? HexValue(s[i + 1]) : -1;
      int lo = hi >= 0 ? HexValue(s[i + 2]) : -1;
      if (lo < 0) return std::string();
      out += static_cast<char>(hi << 4 | lo);
      i += 2;
    }
  }
  return out;
}

}  // namespace corekit
