#include "hux/goutils/utils/safe_list.h"

#include <algorithm>
#include <mutex>
#include <utility>

#include "corekit/any_key.h"

namespace utils {
namespace {

constexpr size_t kInitialRoom = 1024;

auto FindEqual(const std::vector<std::any>& list, const std::any& value) {
  return std::find_if(list.begin(), list.end(),
                      [&value](const std::any& v) { return corekit::AnyEqual(v, value); });
}

}  // namespace

std::shared_ptr<SafeList> NewSafeList() { return std::make_shared<SafeList>(); }

SafeList::SafeList() { list.reserve(kInitialRoom); }

void SafeList::Add(std::any value) {
  value = corekit::CanonicalAny(std::move(value));
  std::unique_lock lk(lock);
  list.push_back(std::move(value));
}

bool SafeList::AddIfNoExists(std::any value) {
  value = corekit::CanonicalAny(std::move(value));
  std::unique_lock lk(lock);
  if (FindEqual(list, value) != list.end()) return false;
  list.push_back(std::move(value));
  return true;
}

bool SafeList::Remove(std::any value) {
  value = corekit::CanonicalAny(std::move(value));
  std::any removed;  // destroyed outside the lock
  std::unique_lock lk(lock);
  auto it = FindEqual(list, value);
  if (it == list.end()) return false;
  removed = std::move(*it);
  list.erase(it);
  return true;
}

bool SafeList::Exists(std::any value) const {
  value = corekit::CanonicalAny(std::move(value));
  std::shared_lock lk(lock);
  return FindEqual(list, value) != list.end();
}

int64_t SafeList::Count() const {
  std::shared_lock lk(lock);
  return static_cast<int64_t>(list.size());
}

void SafeList::Clear() {
  std::vector<std::any> fresh;
  fresh.reserve(kInitialRoom);
  std::unique_lock lk(lock);
  list.swap(fresh);  // the old values are destroyed outside the lock
}

std::vector<std::any> SafeList::Snapshot() const {
  std::shared_lock lk(lock);
  return list;
}

void SafeList::ForEach(const std::function<void(const std::any& value)>& fn) const {
  for (const std::any& v : Snapshot()) fn(v);
}

void SafeList::Range(const std::function<bool(const std::any& value)>& visit) const {
  for (const std::any& v : Snapshot()) {
    if (!visit(v)) return;
  }
}

}  // namespace utils
