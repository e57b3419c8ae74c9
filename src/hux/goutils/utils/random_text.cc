#include "hux/goutils/utils/random_text.h"

#include <sys/random.h>

#include <algorithm>
#include <cerrno>
#include <string_view>
#include <system_error>

#include "hux/goutils/utils/text_alphabets.h"

namespace utils {

namespace {

void FillRandom(unsigned char* buf, size_t size) {
  while (size > 0) {
    const ssize_t got = getrandom(buf, size, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      throw std::system_error(errno, std::generic_category(), "getrandom");
    }
    buf += got;
    size -= static_cast<size_t>(got);
  }
}

std::string RandFrom(std::string_view alphabet, int64_t n) {
  std::string out;
  if (n <= 0) return out;
  out.reserve(static_cast<size_t>(n));
  // Bytes at or above the largest multiple of the alphabet's size are
  // dropped, so every character is equally likely.
  const unsigned limit = 256 - 256 % alphabet.size();
  unsigned char buf[256];
  while (out.size() < static_cast<size_t>(n)) {
    const size_t want = std::min(sizeof buf, 2 * (static_cast<size_t>(n) - out.size()) + 8);
    FillRandom(buf, want);
    for (size_t i = 0; i < want; ++i) {
      const unsigned char b = buf[i];
      if (b >= limit) continue;
      out += alphabet[b % alphabet.size()];
      if (out.size() == static_cast<size_t>(n)) break;
    }
  }
  return out;
}

}  // namespace

std::string RandNumString(int64_t n) { return RandFrom(kDigits, n); }
std::string RandNumStringWithout4(int64_t n) { return RandFrom(kDigitsWithout4, n); }
std::string RandKeyString(int64_t n) { return RandFrom(kKeyChars, n); }

}  // namespace utils
