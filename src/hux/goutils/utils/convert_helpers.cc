/*
 * Implements the value list, the counters and the byte table. Object numbers come from one pair of
 * process-wide atomics, so callers on different threads draw distinct numbers without a lock until
 * a counter wraps.
 */
#include "hux/goutils/utils/convert_helpers.h"

#include <algorithm>

namespace utils {
namespace {

struct Sequences {
  std::atomic<uint32_t> dna{0};
  std::atomic<int64_t> dna64{0};
};

// A function-local static is initialised once, on first use, even when threads race for it or
// another file's static initialiser calls in.
Sequences& ProcessSequences() {
  static Sequences s;
  return s;
}

}  // namespace

VarList& VarList::RandVars(int64_t n, const std::function<std::any(int64_t)>& generator) {
  lst.clear();
  for (int64_t i = 0; i < n; i++) lst.push_back(generator(i));
  return *this;
}

std::any VarList::GetValueCycle(int64_t i) const {
  if (lst.empty()) return std::any();
  auto n = static_cast<int64_t>(lst.size());
  // In C++ the remainder takes the sign of i, hence the second step: for i = -1 and n = 3, -1 + 3
  // = 2, the last element.
  return lst[static_cast<size_t>(((i % n) + n) % n)];
}

void FillList_Byte(std::string& bytes, uint8_t b) { std::fill(bytes.begin(), bytes.end(), static_cast<char>(b)); }

uint32_t AtomicDecUint32(std::atomic<uint32_t>* counter) { return counter->fetch_sub(1) - 1; }

uint32_t SNNewUint32(std::atomic<uint32_t>* counter) { return counter->fetch_add(1) + 1; }

uint32_t NewObjectDNA() { return ProcessSequences().dna.fetch_add(1) + 1; }

int64_t NewObjectDNA64() { return ProcessSequences().dna64.fetch_add(1) + 1; }

corekit::StrMap NewStrMap(std::string_view text, std::string_view pairSep, std::string_view itemSep) {
  corekit::StrMap m;
  m.ParseKVPairsEx(text, pairSep, itemSep, false);
  return m;
}

std::array<uint8_t, 256> MakeAlphabetMapBytes(std::string_view alphabet) {
  std::array<uint8_t, 256> table;
  table.fill(255);
  // Stops at index 254, because 255 marks a byte outside the alphabet. A repeated byte keeps its
  // last index.
  for (size_t i = 0; i < alphabet.size() && i < 255; i++) table[static_cast<uint8_t>(alphabet[i])] = static_cast<uint8_t>(i);
  return table;
}

}  // namespace utils
