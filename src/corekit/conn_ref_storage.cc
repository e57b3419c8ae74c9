#include "corekit/conn_ref_storage.h"

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <string_view>
#include <thread>
#include <vector>

#include "corekit/capabilities.h"
#include "corekit/catch_panic.h"
#include "corekit/format.h"
#include "corekit/sync_map.h"

namespace corekit {
namespace {

// A canonical key for display: the values of "pass" and "password" are
// shown as "****" (keys are URL-form "k=v&k=v" texts).
std::string MaskedKey(std::string_view key) {
  std::string out;
  size_t pos = 0;
  while (pos <= key.size()) {
    size_t end = key.find('&', pos);
    if (end == std::string_view::npos) end = key.size();
    std::string_view pair = key.substr(pos, end - pos);
    size_t eq = pair.find('=');
    std::string_view name = pair.substr(0, eq);
    if (pos > 0) out += '&';
    if (eq != std::string_view::npos && (name == "pass" || name == "password")) {
      out.append(name).append("=****");
    } else {
      out.append(pair);
    }
    pos = end + 1;
  }
  return out;
}

// Closes on a thread of its own that keeps the object alive until Close
// has returned; nobody waits for it.
void CloseDetached(std::any obj) {
  if (!dynamic_cast<Closer*>(ObjectOf(obj))) return;
  std::thread([obj = std::move(obj)] {
    DeferCatchPanic([&] { dynamic_cast<Closer*>(ObjectOf(obj))->Close(); });
  }).detach();
}

}  // namespace

ObjectInnerRefPtr ConnectObjectRefStorage::CheckGetRef(const std::string& key) {
  {
    std::shared_lock lock(lk);
    auto it = lst.find(key);
    if (it != lst.end()) {
      // Counted under the lock: a last release decides under the write
      // lock, so it sees this user.
      it->second->refN.fetch_add(1);
      return it->second;
    }
  }
  std::unique_lock lock(lk);
  auto it = lst.find(key);
  if (it == lst.end()) it = lst.emplace(key, ObjectInnerRefPtr(new ObjectInnerRef(this, key, newfunc(key)))).first;
  it->second->refN.fetch_add(1);
  return it->second;
}

int64_t ConnectObjectRefStorage::Release(ObjectInnerRef& ref) {
  // A release without a reference is a caller's bug: said so, and the
  // count stays at 0 so that the next user does not free it early.
  int32_t n = ref.refN.load();
  do {
    if (n <= 0) {
      std::fputs(Sprintf("[BUG][%s]ReleaseRef: no reference left\r\n", MaskedKey(ref.connstr)).c_str(), stderr);
      return 0;
    }
  } while (!ref.refN.compare_exchange_weak(n, n - 1));
  if (n != 1) return 0;
  {
    std::unique_lock lock(lk);
    // Taken again meanwhile: still shared.
    if (ref.refN.load() != 0) return 0;
    // A user who took it meanwhile may have released it last and removed
    // it already; a new object may even sit under the key by now.
    auto it = lst.find(ref.connstr);
    if (it == lst.end() || it->second.get() != &ref) return 0;
    lst.erase(it);
  }
  CloseDetached(ref.TakeInner());
  return 1;
}

void ConnectObjectRefStorage::ReleaseRef(const ObjectInnerRefPtr& ref) {
  if (ref) Release(*ref);
}

std::string ConnectObjectRefStorage::GetStatus(const Args& args) {
  std::vector<ObjectInnerRefPtr> refs;
  {
    std::shared_lock lock(lk);
    refs.reserve(lst.size());
    for (const auto& [key, ref] : lst) refs.push_back(ref);
  }
  std::sort(refs.begin(), refs.end(), [](const auto& a, const auto& b) { return a->connstr < b->connstr; });
  std::string out;
  for (const auto& ref : refs) {
    std::any obj = ref->GetObject();
    if (auto* g = dynamic_cast<StatuGetter*>(ObjectOf(obj))) {
      out += Sprintf("connstr:%s\nref:%d\n:status:%s\n\n", MaskedKey(ref->connstr), ref->RefCount(), g->GetStatus(args));
    } else {
      out += Sprintf("connstr:%s\nref:%d\n\n", MaskedKey(ref->connstr), ref->RefCount());
    }
  }
  return out;
}

void ConnectObjectRefStorage::Range(const std::function<bool(const std::any& obj)>& filter,
                                    const std::function<bool(const std::any& a, const std::any& b)>& less,
                                    const std::function<bool(const std::any& obj)>& visitor) {
  std::vector<std::any> objs;
  {
    std::shared_lock lock(lk);
    for (const auto& [key, ref] : lst) {
      std::any obj = ref->GetObject();
      if (!filter || filter(obj)) objs.push_back(std::move(obj));
    }
  }
  if (less) SortByCallerOrder(objs, less);
  if (!visitor) return;
  for (const auto& obj : objs) {
    if (!visitor(obj)) return;
  }
}

std::shared_ptr<ConnectObjectRefStorage> NewConnectObjectRefStorage(NewConnectObjectFunc newfunc) {
  return std::make_shared<ConnectObjectRefStorage>(std::move(newfunc));
}

}  // namespace corekit
