#include "corekit/random.h"

#include <sys/random.h>

#include <cerrno>
#include <chrono>
#include <mutex>
#include <random>
#include <stdexcept>

#include "corekit/immortal.h"

namespace corekit {
namespace {

void FillRandom(unsigned char* buf, size_t n) {
  while (n > 0) {
    ssize_t got = getrandom(buf, n, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      // No safe fallback exists for identifiers.
      throw std::runtime_error("getrandom failed");
    }
    buf += got;
    n -= static_cast<size_t>(got);
  }
}

struct Prng {
  std::mutex mu;
  std::mt19937_64 gen;  // guarded by mu
  Prng()
      : gen(static_cast<uint64_t>(
            std::chrono::system_clock::now().time_since_epoch() / std::chrono::nanoseconds(1))) {}
};

Prng& ProcessPrng() {
  static Prng& prng = corekit::Immortal<Prng>();
  return prng;
}

}  // namespace

std::string RandHexString(int64_t count) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  if (count <= 0) return {};
  std::string out(static_cast<size_t>(count), '0');
  std::string raw((out.size() + 1) / 2, '\0');
  FillRandom(reinterpret_cast<unsigned char*>(raw.data()), raw.size());
  for (size_t i = 0; i < out.size(); i++) {
    auto b = static_cast<unsigned char>(raw[i / 2]);
    out[i] = kDigits[i % 2 ? b & 15 : b >> 4];
  }
  return out;
}

int64_t RandIntn(int64_t n) {
  if (n <= 0) return 0;
  auto& p = ProcessPrng();
  std::uniform_int_distribution<int64_t> dist(0, n - 1);
  std::lock_guard lock(p.mu);
  return dist(p.gen);
}

}  // namespace corekit
