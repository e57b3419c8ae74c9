#include "vek-plugs/sp/sputils/sync_func_list.h"

#include <algorithm>
#include <mutex>
#include <vector>

#include "corekit/clock.h"

namespace sputils {

void SyncFuncList::AddOrSet(const std::string& id, Func fn, corekit::Args args) {
  std::unique_lock lock(lk);
  auto [it, made] = lst.try_emplace(id);
  funitem& item = it->second;
  if (made) item = funitem{id, nullptr, {}, corekit::Now(), nextSeq++};
  item.fn = std::move(fn);
  item.args = std::move(args);
}

bool SyncFuncList::Remove(const std::string& id) {
  std::unique_lock lock(lk);
  return lst.erase(id) > 0;
}

void SyncFuncList::Clear() {
  std::unique_lock lock(lk);
  lst.clear();
}

void SyncFuncList::ExecuteFuncs() {
  std::vector<funitem> run;
  {
    std::shared_lock lock(lk);
    run.reserve(lst.size());
    for (const auto& [id, item] : lst) run.push_back(item);
  }
  std::sort(run.begin(), run.end(), [](const funitem& a, const funitem& b) {
    const int c = a.t.Compare(b.t);
    return c != 0 ? c > 0 : a.seq > b.seq;
  });
  for (funitem& item : run) {
    if (item.fn) item.fn(item.args);
    item.fn = nullptr;
    item.args.clear();
  }
}

}  // namespace sputils
