// RingStrlist: a fixed ring of text slots recording distinct texts in order
// of recency. The slot at writeidx is the oldest, the one before it the most
// recent write; an empty text is a free slot and takes part like the others.
//
// Thread-safe: every operation but SlotN runs under the ring's lock.
#pragma once

#include <cstdint>
#include <memory>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <vector>

namespace utils {

class RingStrlist {
 public:
  // A ring of n empty slots; fewer than 1 slot gives 1.
  explicit RingStrlist(int64_t n);

  int64_t SlotN() const { return slot_n; }
  // Writes into the next slot even when the text is present.
  void WriteVal(std::string_view text);
  // Makes a present text the most recent, else writes it.
  void CheckWrite(std::string_view text);
  // true when found (and now the most recent); the others keep their order.
  bool Move2Last(std::string_view text);
  // true when found and removed; the next write reuses a removed newest slot.
  bool Remove(std::string_view text);
  // The first slot holding exactly the text, or -1.
  int64_t Index(std::string_view text) const;
  // How many writes ago the text was written (0 = most recent), or -1.
  int64_t IndexLastWrite(std::string_view text) const;
  int64_t GetLastWriteIdx() const;
  // The slots oldest first, joined; free slots give empty texts.
  std::string Join(std::string_view sep) const;
  // writeidx becomes n modulo the slot count (negative n counts back).
  void MoveWriteIdx(int64_t n);
  // Frees every slot; writeidx stays.
  void Reset();

 private:
  int64_t Find(std::string_view text) const;  // REQUIRES: lk held
  int64_t Last() const { return writeidx == 0 ? slot_n - 1 : writeidx - 1; }  // REQUIRES: lk held
  void Advance() { writeidx = (writeidx + 1) % slot_n; }                      // REQUIRES: lk held
  void Write(std::string_view text);                                           // REQUIRES: lk held
  bool MoveToLast(int64_t i);                                                  // REQUIRES: lk held

  mutable std::shared_mutex lk;
  int64_t writeidx = 0;        // guarded by lk
  const int64_t slot_n;
  std::vector<std::string> lst;  // guarded by lk
};

std::shared_ptr<RingStrlist> NewRingStrlist(int64_t n);

}  // namespace utils
