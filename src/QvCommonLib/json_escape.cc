/*
 * Turns text into the inside of a JSON string, and resolves backslash and percent escapes,
 * appending to the caller's string in both cases. Escaping alternates between copying the longest
 * run that needs no change and rewriting the character that ended it. Unescaping is a small state
 * machine in which an unfinished escape is settled by the next byte or by the end of the text.
 * Nothing is kept between calls, so an escape split over two calls is not joined.
 */
#include "QvCommonLib/json_escape.h"

#include <cstdint>
#include <cstring>

#include "corekit/utf8.h"

namespace QvCommonLib {

namespace {

constexpr char kHex[] = "0123456789ABCDEF";

// Writes the low 16 bits only, so code points above U+FFFF must be split into surrogates first.
void AppendU4(std::string& dst, uint32_t u) {
  const char esc[6] = {'\\', 'u', kHex[(u >> 12) & 15], kHex[(u >> 8) & 15], kHex[(u >> 4) & 15], kHex[u & 15]};
  dst.append(esc, 6);
}

// True when one of the 8 bytes is below 0x20, a quote, a backslash or
// 0x80 and above: the bytes that leave the plain copy loop.
bool NeedsEscape8(uint64_t x) {
  constexpr uint64_t kOnes = 0x0101010101010101ull;
  constexpr uint64_t kHigh = 0x8080808080808080ull;
  // A byte below 0x20 ends up with its high bit set: 0x1F - 0x20 leaves 0xFF. The borrow can spill
  // into higher bytes, but only when a lower byte already matched, so the yes or no stays exact.
  // The quote and backslash tests work alike: a match becomes 0, and subtracting 1 gives 0xFF.
  const uint64_t lt20 = x - kOnes * 0x20;
  const uint64_t q = x ^ (kOnes * '"');
  const uint64_t b = x ^ (kOnes * '\\');
  return ((lt20 | (q - kOnes) | (b - kOnes) | x) & kHigh) != 0;
}

// Must accept the same bytes as NeedsEscape8, since words that pass there are copied without this
// test. 0x7F is plain in both.
bool PlainByte(unsigned char c) { return c >= 0x20 && c != '"' && c != '\\' && c < 0x80; }

bool Continuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// The length of the valid UTF-8 sequence at p (overlong forms, surrogates
// and values beyond U+10FFFF are not valid) and its code point; 0 when
// there is none.
size_t Utf8Sequence(const char* s, size_t n, uint32_t* cp) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(s);
  const unsigned char c = p[0];
  if (c >= 0xC2 && c <= 0xDF) {
    if (n < 2 || !Continuation(p[1])) return 0;
    *cp = ((c & 0x1Fu) << 6) | (p[1] & 0x3Fu);
    return 2;
  }
  if (c >= 0xE0 && c <= 0xEF) {
    // E0 needs a second byte of A0 or more, or the value would fit in two bytes; ED stops at 9F,
    // just before the surrogates.
    const unsigned char lo = c == 0xE0 ? 0xA0 : 0x80, hi = c == 0xED ? 0x9F : 0xBF;
    if (n < 3 || p[1] < lo || p[1] > hi || !Continuation(p[2])) return 0;
    *cp = ((c & 0x0Fu) << 12) | ((p[1] & 0x3Fu) << 6) | (p[2] & 0x3Fu);
    return 3;
  }
  if (c >= 0xF0 && c <= 0xF4) {
    // F0 needs 90 or more to get past U+FFFF, and F4 stops at 8F to stay within U+10FFFF.
    const unsigned char lo = c == 0xF0 ? 0x90 : 0x80, hi = c == 0xF4 ? 0x8F : 0xBF;
    if (n < 4 || p[1] < lo || p[1] > hi || !Continuation(p[2]) || !Continuation(p[3])) return 0;
    *cp = ((c & 0x07u) << 18) | ((p[1] & 0x3Fu) << 12) | ((p[2] & 0x3Fu) << 6) | (p[3] & 0x3Fu);
    return 4;
  }
  return 0;
}

int HexValue(unsigned char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

void EscapeJsonbyte(std::string_view text, bool escNonASCII, std::string& dst) {
  if (dst.empty()) dst.reserve(text.size() * 2);
  const char* p = text.data();
  const size_t n = text.size();
  size_t i = 0;
  while (i < n) {
    // The longest run that is copied as it is: plain ASCII, and valid
    // UTF-8 sequences when they are kept.
    size_t run = i;
    uint32_t cp = 0;
    size_t len = 0;
    for (;;) {
      while (run + 8 <= n) {
        uint64_t x;
        std::memcpy(&x, p + run, 8);
        if (NeedsEscape8(x)) break;
        run += 8;
      }
      while (run < n && PlainByte(static_cast<unsigned char>(p[run]))) run++;
      // A stop at an ASCII byte may leave len from an earlier sequence, but the ASCII branch below
      // does not read it.
      if (run == n || static_cast<unsigned char>(p[run]) < 0x80) break;
      len = Utf8Sequence(p + run, n - run, &cp);
      if (len == 0 || escNonASCII) break;
      run += len;
    }
    dst.append(p + i, run - i);
    i = run;
    if (i >= n) break;
    const unsigned char c = static_cast<unsigned char>(p[i]);
    if (c < 0x80) {
      i++;
      switch (c) {
        case '"': dst += "\\\""; break;
        case '\\': dst += "\\\\"; break;
        case '\b': dst += "\\b"; break;
        case '\t': dst += "\\t"; break;
        case '\n': dst += "\\n"; break;
        case '\f': dst += "\\f"; break;
        case '\r': dst += "\\r"; break;
        default: AppendU4(dst, c); break;
      }
      continue;
    }
    if (len == 0) {
      // Not valid UTF-8: one byte that stands for U+FFFD.
      cp = 0xFFFD;
      len = 1;
    }
    i += len;
    // In this mode valid sequences were copied with the run, so only an invalid byte gets here.
    if (!escNonASCII) {
      dst += "\xEF\xBF\xBD";
    } else if (cp > 0xFFFF) {
      // U+1F600 leaves 0xF600: the upper bits 0x3D give D83D and the low ten bits 0x200 give DE00.
      const uint32_t v = cp - 0x10000;
      AppendU4(dst, 0xD800 + (v >> 10));
      AppendU4(dst, 0xDC00 + (v & 0x3FF));
    } else {
      AppendU4(dst, cp);
    }
  }
}

void UnEscapeStr(std::string_view text, bool percent, std::string& dst) {
  enum { kPlain, kBackslash, kUnicode, kPercent } state = kPlain;
  uint32_t code = 0;
  int digits = 0;
  auto finish_unicode = [&] {
    if (digits == 0) {
      dst += 'u';
    } else {
      corekit::AppendRune(dst, (code >= 0xD800 && code <= 0xDFFF) ? corekit::kRuneError : code);
    }
    state = kPlain;
  };
  const size_t n = text.size();
  for (size_t i = 0; i < n; i++) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    switch (state) {
      case kUnicode:
        if (digits < 4 && HexValue(c) >= 0) {
          code = code * 16 + static_cast<uint32_t>(HexValue(c));
          digits++;
          continue;
        }
        finish_unicode();
        break;  // c is handled as plain below
      case kPercent:
        if (digits < 2 && HexValue(c) >= 0) {
          code = code * 16 + static_cast<uint32_t>(HexValue(c));
          if (++digits == 2) {
            state = kPlain;
            // These codes keep their escape as written. i is at the second digit, so the percent
            // sign is at i - 2.
            if (code < 0x20 || HexValue(static_cast<unsigned char>(code)) >= 0) {
              dst.append(text.data() + i - 2, 3);
            } else {
              dst += static_cast<char>(code);
            }
          }
          continue;
        }
        // Puts back the percent sign and any digit read, then handles c as plain, so c can start
        // an escape itself.
        dst.append(text.data() + i - digits - 1, digits + 1);
        state = kPlain;
        break;
      case kBackslash: {
        state = kPlain;
        char out;
        switch (c) {
          case '"': case '\'': case '/': case '\\': out = static_cast<char>(c); break;
          case 'a': out = '\a'; break;
          case 'b': out = '\b'; break;
          case 'f': out = '\f'; break;
          case 'n': out = '\n'; break;
          case 'r': out = '\r'; break;
          case 't': out = '\t'; break;
          case 'v': out = '\v'; break;
          case 'u':
            state = kUnicode;
            code = 0;
            digits = 0;
            continue;
          default:
            dst += '\\';
            out = static_cast<char>(c);
        }
        dst += out;
        continue;
      }
      case kPlain:
        break;
    }
    if (c == '\\') {
      state = kBackslash;
    } else if (c == '%' && percent) {
      state = kPercent;
      code = 0;
      digits = 0;
    } else {
      // c itself is ordinary, so the scan starts after it. i ends one short because the loop adds
      // 1.
      size_t run = i + 1;
      while (run < n && text[run] != '\\' && !(percent && text[run] == '%')) run++;
      dst.append(text.data() + i, run - i);
      i = run - 1;
    }
  }
  switch (state) {
    case kBackslash: dst += '\\'; break;
    case kUnicode: finish_unicode(); break;
    case kPercent: dst.append(text.data() + n - digits - 1, digits + 1); break;
    case kPlain: break;
  }
}

}  // namespace QvCommonLib
