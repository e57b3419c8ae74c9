#include "corekit/hex.h"

#include <charconv>

namespace corekit {
namespace {

std::string WithoutChars(std::string_view text, std::string_view drop) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (drop.find(c) == std::string_view::npos) out += c;
  }
  return out;
}

// Walks the hexadecimal pairs of text until one is not hexadecimal or
// visit returns false; returns the number of bytes handed over.
int64_t RangePairs(std::string_view text, const std::function<bool(uint8_t)>& visit) {
  int64_t n = 0;
  for (size_t i = 0; i + 1 < text.size(); i += 2) {
    if (!IsHexChar(text[i]) || !IsHexChar(text[i + 1])) break;
    n++;
    if (!visit(static_cast<uint8_t>(HexValue(text[i]) << 4 | HexValue(text[i + 1])))) break;
  }
  return n;
}

}  // namespace

bool IsHexChar(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

uint8_t HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return 0;
}

std::string HexStrToBuf(std::string_view text) {
  std::string out;
  RangePairs(WithoutChars(text, " \t\r\n"), [&out](uint8_t b) {
    out += static_cast<char>(b);
    return true;
  });
  return out;
}

int64_t RangeByteFromHexStr(std::string_view text, const std::function<bool(uint8_t)>& visit) {
  return RangePairs(WithoutChars(text, " \r\n"), visit);
}

std::string BufToHexStr(std::string_view buf, int64_t n, std::string_view sep) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  if (n > 0 && static_cast<uint64_t>(n) < buf.size()) buf = buf.substr(0, n);
  std::string out;
  out.reserve(buf.size() * (2 + sep.size()));
  for (unsigned char c : buf) {
    out += kDigits[c >> 4];
    out += kDigits[c & 15];
    out += sep;
  }
  return out;
}

std::string ObjectHexAddr(const void* object) {
  char buf[2 + 2 * sizeof(uintptr_t)] = {'0', 'x'};
  auto [end, ec] = std::to_chars(buf + 2, buf + sizeof(buf), reinterpret_cast<uintptr_t>(object), 16);
  (void)ec;
  return std::string(buf, end);
}

}  // namespace corekit
