#include "corekit/sync_func_list.h"

#include <algorithm>
#include <mutex>
#include <vector>

#include "corekit/clock.h"

namespace corekit {

void SyncFuncList::AddOrSet(const std::string& id, Func fn, Args args) {
  std::unique_lock lock(lk);
  auto it = items.find(id);
  if (it != items.end()) {
    it->second.fn = std::move(fn);
    it->second.args = std::move(args);
    return;
  }
  items.emplace(id, funitem{id, std::move(fn), std::move(args), Now(), nextSeq++});
}

int64_t SyncFuncList::ExecuteFuncs() {
  std::vector<funitem> run;
  {
    std::shared_lock lock(lk);
    run.reserve(items.size());
    for (const auto& [id, item] : items) run.push_back(item);
  }
  std::sort(run.begin(), run.end(), [](const funitem& a, const funitem& b) {
    int c = a.t.Compare(b.t);
    return c != 0 ? c > 0 : a.seq > b.seq;
  });
  for (const auto& item : run) {
    if (item.fn) item.fn(item.args);
  }
  return static_cast<int64_t>(run.size());
}

}  // namespace corekit
