/*
 * Decodes Base64, percent-escapes URL text and cuts UTF-8 text at character borders. Base64Decode
 * picks the padded or unpadded reading once, then calls DecodeQuantum until it returns false, with
 * the read position, output and error passed along by pointer. EscapeExUrl asks shouldEscape about
 * each byte, but handles blanks itself.
 */
#include "hux/goutils/utils/encoders.h"

#include <array>

#include "corekit/format.h"
#include "hux/goutils/utils/utf8_rune.h"

namespace utils {
namespace {

// Lies outside the digit values 0 to 63, so it cannot be mistaken for a digit.
constexpr uint8_t kInvalid = 0xFF;

const std::array<uint8_t, 256>& Base64Map() {
  static const std::array<uint8_t, 256> map = [] {
    std::array<uint8_t, 256> m;
    m.fill(kInvalid);
    constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (size_t i = 0; i < kAlphabet.size(); i++) m[static_cast<uint8_t>(kAlphabet[i])] = static_cast<uint8_t>(i);
    return m;
  }();
  return map;
}

bool IsLineEnd(char c) { return c == '\n' || c == '\r'; }

corekit::Error CorruptAt(size_t offset) {
  return corekit::Errorf("illegal base64 data at input byte %d", static_cast<int64_t>(offset));
}

// Decodes one quantum of up to 4 characters from src[*si]; appends its
// bytes to out. Returns false at the end of the input.
bool DecodeQuantum(std::string_view src, size_t* si, bool padded, std::string* out, corekit::Error* err) {
  const auto& map = Base64Map();
  uint8_t digits[4] = {0, 0, 0, 0};
  // Number of real digits in this quantum; it yields one byte fewer than that, so 4 digits give 3
  // bytes and 2 give 1.
  size_t have = 4;
  for (size_t j = 0; j < 4; j++) {
    if (*si == src.size()) {
      // Ending on a quantum border is the normal end and sets no error. A single leftover digit
      // carries only 6 bits, too few for a byte, and in the padded reading a short quantum must be
      // closed by "=".
      if (j == 0) return false;
      if (j == 1 || padded) {
        *err = CorruptAt(*si - j);
        return false;
      }
      have = j;
      break;
    }
    char in = src[(*si)++];
    uint8_t d = map[static_cast<uint8_t>(in)];
    if (d != kInvalid) {
      digits[j] = d;
      continue;
    }
    if (IsLineEnd(in)) {
      // Cancels the loop's increment so that a line end uses up no digit slot. At j == 0 the
      // unsigned value wraps and the increment brings it back to 0.
      j--;
      continue;
    }
    if (!padded || in != '=' || j < 2) {
      *err = CorruptAt(*si - 1);
      return false;
    }
    // Padding: "==" after two digits, "=" after three, then only line ends.
    if (j == 2) {
      while (*si < src.size() && IsLineEnd(src[*si])) (*si)++;
      if (*si == src.size()) {
        *err = CorruptAt(src.size());
        return false;
      }
      if (src[*si] != '=') {
        *err = CorruptAt(*si - 1);
        return false;
      }
      (*si)++;
    }
    while (*si < src.size() && IsLineEnd(src[*si])) (*si)++;
    // Text after the padding is an error, but the quantum before it is still written: "aGk=aGk="
    // gives "hi" and an error at byte 4.
    if (*si < src.size()) *err = CorruptAt(*si);
    have = j;
    break;
  }
  // Packs four 6-bit digits into 24 bits, with missing digits as 0. For "aGk" the digits 26, 6 and
  // 36 give the bytes 0x68 and 0x69, "hi".
  uint32_t v = (uint32_t{digits[0]} << 18) | (uint32_t{digits[1]} << 12) | (uint32_t{digits[2]} << 6) | digits[3];
  for (size_t k = 0; k + 1 < have; k++) out->push_back(static_cast<char>(v >> (16 - 8 * k)));
  // A short quantum can only be the last one, so it ends the caller's loop just as an error does.
  return !*err && have == 4;
}

bool Reserved(char c) {
  switch (c) {
    case '$': case '&': case '+': case ',': case '/': case ':': case ';': case '=': case '?': case '@':
      return true;
    default:
      return false;
  }
}

// shouldEscape: whether the byte is written as %XX (a blank aside).
bool shouldEscape(char c, int mode) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return false;
  if (c == '-' || c == '.' || c == '_' || c == '~') return false;
  if (Reserved(c)) {
    switch (mode) {
      case 1: return c == '?';
      case 2: return c == '@' || c == '/' || c == ':';
      case 4: return false;
      default: return true;
    }
  }
  // Bytes from 0x80 up, control characters and "%" end here. Text that is already escaped is
  // therefore escaped again: "%41" becomes "%2541".
  return true;
}

}  // namespace

std::pair<std::string, corekit::Error> Base64Decode(std::string_view text) {
  // Line ends count toward this length although the decoder skips them, so a line break can change
  // which reading is used.
  const bool padded = text.size() % 4 == 0;
  std::string out;
  out.reserve(text.size() / 4 * 3 + 3);
  corekit::Error err;
  size_t si = 0;
  while (DecodeQuantum(text, &si, padded, &out, &err)) {
  }
  return {out, err};
}

std::string EscapeExUrl(std::string_view text, int mode) {
  bool change = false;
  for (char c : text) change = change || c == ' ' || shouldEscape(c, mode);
  if (!change) return std::string(text);
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size() * 3);
  for (char c : text) {
    if (c == ' ') {
      out += mode == 3 ? "+" : "%20";
    } else if (shouldEscape(c, mode)) {
      // The unsigned value keeps the shift from carrying a sign into the table index; 0xE4 is
      // split into 14 and 4 and written as "%E4".
      auto b = static_cast<uint8_t>(c);
      out += '%';
      out += kHex[b >> 4];
      out += kHex[b & 15];
    } else {
      out += c;
    }
  }
  return out;
}

std::string TrimUtf8Buf(std::string_view bytes, int64_t n) {
  std::string out;
  while (!bytes.empty()) {
    Rune r = DecodeRune(bytes);
    if (r.code == kRuneError && r.size == 1) {  // not a character: dropped
      bytes.remove_prefix(1);
      continue;
    }
    // Stops at the first character that does not fit instead of trying later, shorter ones. With n
    // of 0 or less the first valid character already stops the loop, so the result is empty.
    if (static_cast<int64_t>(out.size() + r.size) > n) break;
    out.append(bytes.substr(0, r.size));
    bytes.remove_prefix(r.size);
  }
  return out;
}

}  // namespace utils
