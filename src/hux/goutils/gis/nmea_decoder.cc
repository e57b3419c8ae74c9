#include "hux/goutils/gis/nmea_decoder.h"

#include <array>

#include "hux/goutils/gis/nmea_checksum.h"

namespace gis {

namespace {

constexpr std::array<bool, 256> makeAccepted() {
  std::array<bool, 256> t{};
  for (char c : std::string_view("$#*+,-./:\\")) t[static_cast<uint8_t>(c)] = true;
  for (int c = '0'; c <= '9'; ++c) t[c] = true;
  for (int c = 'A'; c <= 'Z'; ++c) t[c] = t[c + ('a' - 'A')] = true;
  return t;
}

constexpr std::array<bool, 256> kAccepted = makeAccepted();

// A "$" among the first bytes restarts the sentence; later it is content.
constexpr size_t kRestartBytes = 8;
// Without a "*" by this length the sentence is dropped.
constexpr size_t kMaxBeforeStar = 128;

}  // namespace

int64_t NmeaDecoder::InputByte(uint8_t b) {
  if (decodeState < 1) {
    cache.clear();
    decodeState = 1;
    starIdx = 0;
  }
  cache.push_back(static_cast<char>(b));
  const size_t n = cache.size();
  if (n == 1) {
    if (b != '$') decodeState = -1;
    return 0;
  }
  if (n <= kRestartBytes) {
    if (b == '$') {
      cache.assign(1, '$');
    } else if (!kAccepted[b]) {
      decodeState = -1;
    }
    return 0;
  }
  if (starIdx == 0 && (b == '\r' || b == '\n')) {
    // A sentence sent without a checksum ends at its line end.
    cache.pop_back();
    return complete();
  }
  if (!kAccepted[b]) {
    decodeState = -1;
    return 0;
  }
  if (starIdx > 0) return n == starIdx + 3 ? complete() : 0;
  if (n > kMaxBeforeStar) {
    decodeState = -1;
    return -1;
  }
  if (b == '*') starIdx = n - 1;
  return 0;
}

int64_t NmeaDecoder::complete() {
  decodeState = 0;
  LastNmeaText = cache;
  if (OnNmea) OnNmea(*this, LastNmeaText);
  return 1;
}

int64_t NmeaDecoder::InputBuf(std::string_view bytes) {
  int64_t done = 0;
  for (char c : bytes) done += InputByte(static_cast<uint8_t>(c)) == 1;
  return done;
}

void NmeaDecoder::Reset() {
  cache.clear();
  decodeState = 1;
  starIdx = 0;
}

bool NmeaDecoder::CheckValid() const {
  if (cache.size() < 4 || cache[0] != '$') return false;
  const size_t n = cache.size();
  return NmeaXor(std::string_view(cache).substr(1, n - 4)) == NmeaChecksumDigits(cache[n - 2], cache[n - 1]);
}

void NmeaDecoder::Repair() {
  size_t drop = 0;
  while (cache.size() - drop >= 2 && cache[drop] == '$' && cache[drop + 1] == '$') ++drop;
  cache.erase(0, drop);
}

}  // namespace gis
