#include <stdexcept>
#include <string>
#include <vector>

#include "corekit/byte_builder_core_inl.h"

namespace corekit {

const char* const kBytesBuilderCopiedText = "utils: illegal use of non-zero BytesBuilder copied by value";

bool CheckByteIn(uint8_t b, std::string_view set) {
  return set.find(static_cast<char>(b)) != std::string_view::npos;
}

std::string_view TrimRightBytes(std::string_view bytes, std::string_view set) {
  while (!bytes.empty() && CheckByteIn(static_cast<uint8_t>(bytes.back()), set)) bytes.remove_suffix(1);
  return bytes;
}

namespace builder_detail {
namespace {

constexpr char kBase64Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int Base64Value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

}  // namespace

void ThrowRange(const char* op, int64_t a, int64_t b, size_t limit) {
  throw std::out_of_range(std::string("BytesBuilder.") + op + ": range " + std::to_string(a) + "+" +
                          std::to_string(b) + " out of " + std::to_string(limit));
}

std::string HexJoin(std::string_view bytes, std::string_view sep) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(bytes.size() * (2 + sep.size()));
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (i) out.append(sep);
    const auto b = static_cast<uint8_t>(bytes[i]);
    out.push_back(kDigits[b >> 4]);
    out.push_back(kDigits[b & 15]);
  }
  return out;
}

std::string Base64Encode(std::string_view bytes) {
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  for (size_t i = 0; i < bytes.size(); i += 3) {
    const size_t n = std::min<size_t>(3, bytes.size() - i);
    uint32_t v = 0;
    for (size_t k = 0; k < 3; ++k) v = v << 8 | (k < n ? static_cast<uint8_t>(bytes[i + k]) : 0);
    for (size_t k = 0; k < 4; ++k) out.push_back(k <= n ? kBase64Alphabet[(v >> (18 - 6 * k)) & 63] : '=');
  }
  return out;
}

// Padded standard alphabet; CR and LF are skipped. The error names the
// offset of the first bad character, as the usual decoders do.
std::pair<std::string, Error> Base64Decode(std::string_view text) {
  std::string chars;
  std::vector<size_t> at;  // offset in text of each kept character
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' || text[i] == '\n') continue;
    chars.push_back(text[i]);
    at.push_back(i);
  }
  auto bad = [&](size_t k) {
    return std::pair<std::string, Error>{
        std::string(), Errorf("illegal base64 data at input byte %d", k < at.size() ? at[k] : text.size())};
  };
  std::string out;
  out.reserve(chars.size() / 4 * 3);
  for (size_t q = 0; q < chars.size(); q += 4) {
    uint32_t acc = 0;
    size_t n = 4;  // data characters in this quantum
    for (size_t k = 0; k < 4; ++k) {
      if (q + k == chars.size()) return bad(q + k);  // a quantum cut short
      const char c = chars[q + k];
      if (c == '=' && k >= 2 && q + 4 == chars.size() && (k == 3 || chars[q + 3] == '=')) {
        n = k;
        break;
      }
      const int v = Base64Value(c);
      if (v < 0) return bad(q + k);
      acc |= static_cast<uint32_t>(v) << (18 - 6 * k);
    }
    for (size_t k = 0; k + 1 < n; ++k) out.push_back(static_cast<char>(acc >> (16 - 8 * k)));
  }
  return {std::move(out), Error()};
}

void PutBE(char* out, uint64_t v, int n) {
  for (int i = n - 1; i >= 0; --i, v >>= 8) out[i] = static_cast<char>(v);
}

void PutLE(char* out, uint64_t v, int n) {
  for (int i = 0; i < n; ++i, v >>= 8) out[i] = static_cast<char>(v);
}

uint64_t GetBE(const char* in, int n) {
  uint64_t v = 0;
  for (int i = 0; i < n; ++i) v = v << 8 | static_cast<uint8_t>(in[i]);
  return v;
}

uint64_t GetLE(const char* in, int n) {
  uint64_t v = 0;
  for (int i = n - 1; i >= 0; --i) v = v << 8 | static_cast<uint8_t>(in[i]);
  return v;
}

}  // namespace builder_detail
}  // namespace corekit
