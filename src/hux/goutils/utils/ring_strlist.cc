#include "hux/goutils/utils/ring_strlist.h"

#include <algorithm>
#include <mutex>

namespace utils {
namespace {

void JoinInto(std::string& out, const std::vector<std::string>& slots, int64_t from, int64_t to,
              std::string_view sep) {
  for (int64_t i = from; i < to; ++i) {
    if (i > from) out.append(sep);
    out.append(slots[i]);
  }
}

}  // namespace

std::shared_ptr<RingStrlist> NewRingStrlist(int64_t n) { return std::make_shared<RingStrlist>(n); }

RingStrlist::RingStrlist(int64_t n) : slot_n(std::max<int64_t>(n, 1)), lst(slot_n) {}

int64_t RingStrlist::Find(std::string_view text) const {
  auto it = std::find(lst.begin(), lst.end(), text);
  return it == lst.end() ? -1 : it - lst.begin();
}

void RingStrlist::Write(std::string_view text) {
  lst[writeidx].assign(text);
  Advance();
}

// The slots between the text and the newest end close up behind it.
bool RingStrlist::MoveToLast(int64_t i) {
  if (i < 0) return false;
  const int64_t w = writeidx;
  if (i == w) {
    Advance();
  } else if (i == Last()) {
    // already the most recent
  } else if (i < w) {
    std::rotate(lst.begin() + i, lst.begin() + i + 1, lst.begin() + w);
  } else {
    std::rotate(lst.begin() + w, lst.begin() + i, lst.begin() + i + 1);
    Advance();
  }
  return true;
}

void RingStrlist::WriteVal(std::string_view text) {
  std::unique_lock l(lk);
  Write(text);
}

void RingStrlist::CheckWrite(std::string_view text) {
  std::unique_lock l(lk);
  if (!MoveToLast(Find(text))) Write(text);
}

bool RingStrlist::Move2Last(std::string_view text) {
  std::unique_lock l(lk);
  return MoveToLast(Find(text));
}

bool RingStrlist::Remove(std::string_view text) {
  std::unique_lock l(lk);
  const int64_t i = Find(text);
  if (i < 0) return false;
  const int64_t w = writeidx;
  if (i == w) {
    lst[i].clear();
  } else if (i == Last()) {
    lst[i].clear();
    writeidx = i;
  } else if (i < w) {
    std::rotate(lst.begin() + i, lst.begin() + i + 1, lst.begin() + w);
    writeidx = w - 1;
    lst[writeidx].clear();
  } else {
    std::rotate(lst.begin() + w, lst.begin() + i, lst.begin() + i + 1);
    lst[w].clear();
  }
  return true;
}

int64_t RingStrlist::Index(std::string_view text) const {
  std::shared_lock l(lk);
  return Find(text);
}

int64_t RingStrlist::IndexLastWrite(std::string_view text) const {
  std::shared_lock l(lk);
  const int64_t i = Find(text);
  if (i < 0) return -1;
  const int64_t last = Last();
  return i <= last ? last - i : last + slot_n - i;
}

int64_t RingStrlist::GetLastWriteIdx() const {
  std::shared_lock l(lk);
  return Last();
}

std::string RingStrlist::Join(std::string_view sep) const {
  std::string out;
  std::shared_lock l(lk);
  if (writeidx == 0) {
    JoinInto(out, lst, 0, slot_n, sep);
    return out;
  }
  JoinInto(out, lst, writeidx, slot_n, sep);
  out.append(sep);
  JoinInto(out, lst, 0, writeidx, sep);
  return out;
}

void RingStrlist::MoveWriteIdx(int64_t n) {
  std::unique_lock l(lk);
  writeidx = (n % slot_n + slot_n) % slot_n;
}

void RingStrlist::Reset() {
  std::unique_lock l(lk);
  for (std::string& s : lst) s.clear();
}

}  // namespace utils
