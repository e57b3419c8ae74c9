#include "hux/goutils/utils/cycle_list.h"

#include <mutex>
#include <vector>

#include "hux/goutils/utils/time_helpers.h"

namespace utils {
namespace {

const corekit::Args& EntryOf(const std::any& v) { return *std::any_cast<corekit::Args>(&v); }

int64_t Visit(const std::vector<corekit::Args>& entries, bool newest_first,
              const SyncCycleList::Visitor& visit) {
  const size_t n = entries.size();
  for (size_t i = 0; i < n; ++i) {
    if (!visit(entries[newest_first ? n - 1 - i : i])) return static_cast<int64_t>(i + 1);
  }
  return static_cast<int64_t>(n);
}

}  // namespace

std::shared_ptr<SyncCycleList> NewSyncCycleList() { return std::make_shared<SyncCycleList>(); }

SyncCycleList& SyncCycleList::ConfigMaxSize(int32_t max) {
  max_size = max;
  return *this;
}

int32_t SyncCycleList::Count() const {
  std::shared_lock lk(lock);
  return dlist.Count();
}

void SyncCycleList::Push(corekit::Args values) {
  DLinkNodePtr n = NewDlinknodeFromPool();
  n->Value = std::move(values);
  // Trimmed in the same critical section, so concurrent pushes can neither
  // overshoot the maximum nor trim below it.
  std::vector<DLinkNodePtr> dropped;
  {
    std::unique_lock lk(lock);
    dlist.Append(n);
    for (int32_t max = max_size.load(); max > 0 && dlist.Count() > max;) {
      dropped.push_back(dlist.RemoveFirst());
    }
  }
  for (DLinkNodePtr& d : dropped) Retire(std::move(d));
}

void SyncCycleList::PushLine(const std::string& message) {
  Push({corekit::Sprintf("[%s]%s", NowString(), message)});
}

std::pair<bool, corekit::Args> SyncCycleList::PeekFirst() const {
  std::shared_lock lk(lock);
  DLinkNodePtr n = dlist.First();
  if (!n) return {false, {}};
  return {true, EntryOf(n->Value)};
}

corekit::Args SyncCycleList::Retire(DLinkNodePtr node) {
  corekit::Args values = std::move(*std::any_cast<corekit::Args>(&node->Value));
  node->release2Pool();
  if (OnRemoveEvent) OnRemoveEvent(values);
  return values;
}

std::pair<bool, corekit::Args> SyncCycleList::RemoveFirst() {
  DLinkNodePtr n;
  {
    std::unique_lock lk(lock);
    n = dlist.RemoveFirst();
  }
  if (!n) return {false, {}};
  return {true, Retire(std::move(n))};
}

std::vector<corekit::Args> SyncCycleList::Copy() const {
  std::vector<corekit::Args> out;
  std::shared_lock lk(lock);
  out.reserve(dlist.Count());
  dlist.Range([&out](const std::any& v) {
    out.push_back(EntryOf(v));
    return true;
  });
  return out;
}

int64_t SyncCycleList::Range(const Visitor& visit) const { return Visit(Copy(), false, visit); }

int64_t SyncCycleList::RangeDesc(const Visitor& visit) const { return Visit(Copy(), true, visit); }

int64_t SyncCycleList::Clear() {
  int64_t n = 0;
  while (RemoveFirst().first) ++n;
  return n;
}

}  // namespace utils
