#include "hux/goutils/utils/text_escape.h"

#include <cstdio>
#include <functional>
#include <utility>

#include "hux/goutils/utils/utf8_rune.h"

namespace utils {

namespace {

// Writes each character through put, which returns false to leave it to the
// default: the character again in UTF-8.
std::string EscapeEach(std::string_view text,
                       const std::function<bool(std::string&, char32_t)>& put) {
  std::string out;
  out.reserve(text.size() + text.size() / 8);
  for (size_t pos = 0; pos < text.size();) {
    const Rune r = DecodeRune(text.substr(pos));
    if (!put(out, r.code)) corekit::AppendRune(out, r.code);
    pos += r.size;
  }
  return out;
}

bool PutJsonShort(std::string& out, char32_t c) {
  const char* esc = nullptr;
  switch (c) {
    case '\b': esc = "\\b"; break;
    case '\t': esc = "\\t"; break;
    case '\n': esc = "\\n"; break;
    case '\f': esc = "\\f"; break;
    case '\r': esc = "\\r"; break;
    case '"': esc = "\\\""; break;
    case '\\': esc = "\\\\"; break;
    default: return false;
  }
  out += esc;
  return true;
}

void PutU16(std::string& out, unsigned unit) {
  char buf[7];
  std::snprintf(buf, sizeof buf, "\\u%04X", unit & 0xFFFF);
  out += buf;
}

}  // namespace

std::string EscapeSQLStr(std::string_view text) {
  return EscapeEach(text, [](std::string& out, char32_t c) {
    if (c != '\'' && c != '\\') return false;
    out.append(2, static_cast<char>(c));
    return true;
  });
}

std::string EscapeJsonStr(std::string_view text) {
  return EscapeEach(text, [](std::string& out, char32_t c) {
    if (c < 0x80) return PutJsonShort(out, c);
    if (c <= 0xFFFF) {
      PutU16(out, c);
    } else {
      const char32_t v = c - 0x10000;
      PutU16(out, 0xD800 + (v >> 10));
      PutU16(out, 0xDC00 + (v & 0x3FF));
    }
    return true;
  });
}

std::string UnEscapeStr4Line(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\') {
      out += text[i];
      continue;
    }
    if (++i == text.size()) break;
    switch (const char c = text[i]) {
      case 'a': out += '\a'; break;
      case 'b': out += '\b'; break;
      case 'f': out += '\f'; break;
      case 'n': out += '\n'; break;
      case 'r': out += '\r'; break;
      case 't': out += '\t'; break;
      case 'v': out += '\v'; break;
      default: out += c;  // \" \' \/ \\ and every other byte stand for themselves
    }
  }
  return out;
}

namespace {

// The code point of the C1 control (U+0080..U+009F) or line or paragraph
// separator (U+2028, U+2029) encoded at text[i], and its length; 0 for
// anything else.
std::pair<unsigned, size_t> unicodeBreakAt(std::string_view text, size_t i) {
  const auto at = [&](size_t k) { return k < text.size() ? static_cast<unsigned char>(text[k]) : 0u; };
  if (at(i) == 0xC2 && at(i + 1) >= 0x80 && at(i + 1) <= 0x9F) return {at(i + 1), 2};
  if (at(i) == 0xE2 && at(i + 1) == 0x80 && (at(i + 2) == 0xA8 || at(i + 2) == 0xA9)) return {0x2000 | (at(i + 2) - 0x80), 3};
  return {0, 0};
}

}  // namespace

std::string QuoteControls(std::string_view text) {
  static const char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); i++) {
    const char c = text[i];
    const auto b = static_cast<unsigned char>(c);
    if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if ((b < 0x20 && c != '\t') || b == 0x7F) {
      out += {'\\', 'x', kHex[b >> 4], kHex[b & 15]};
    } else if (const auto [code, len] = unicodeBreakAt(text, i); len > 0) {
      out += {'\\', 'u', kHex[code >> 12], kHex[(code >> 8) & 15], kHex[(code >> 4) & 15], kHex[code & 15]};
      i += len - 1;
    } else {
      out.push_back(c);
    }
  }
  return out;
}

}  // namespace utils
