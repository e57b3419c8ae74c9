#include "corekit/sync_map.h"

#include "corekit/any_convert.h"
#include "corekit/text_split.h"

namespace corekit {
namespace {

using Pair = std::pair<std::any, std::any>;

const std::string* TextOf(const std::any& v) { return std::any_cast<std::string>(&v); }

}  // namespace

int32_t SyncMap::AsInt32(std::any key, int32_t def) const {
  auto [v, ok] = storeMap.Load(std::move(key));
  return ok ? GetInt32Value(v, def) : def;
}

std::string SyncMap::AsString(std::any key, std::string_view def) const {
  auto [v, ok] = storeMap.Load(std::move(key));
  return ok ? GetStrValue(v, def) : std::string(def);
}

void SyncMap::BatchSetFromStr(std::string_view text) {
  for (;;) {
    size_t end = text.find(';');
    auto [k, v] = Split2Str(text.substr(0, end), "=");
    storeMap.Store(std::move(k), std::move(v));
    if (end == std::string_view::npos) return;
    text.remove_prefix(end + 1);
  }
}

void SyncMap::Clear() {
  storeMap.Range([this](const std::any& k, const std::any&) {
    storeMap.LoadAndDelete(k);
    return true;
  });
}

bool SyncMap::Contain(std::any key) const { return storeMap.Load(std::move(key)).second; }

int64_t SyncMap::Count() const { return SyncMapLength(storeMap); }

int64_t SyncMap::CountFunc(const PairFilter& pred) const {
  int64_t n = 0;
  storeMap.Range([&](const std::any& k, const std::any& v) {
    if (!pred || pred(k, v)) ++n;
    return true;
  });
  return n;
}

std::any SyncMap::Get(std::any key, std::any def) const {
  auto [v, ok] = storeMap.Load(std::move(key));
  return ok ? v : def;
}

std::vector<std::any> SyncMap::List() const { return ListEx(nullptr, nullptr); }

std::vector<std::any> SyncMap::ListEx(const PairFilter& filter, const ValueLess& less) const {
  std::vector<std::any> out;
  storeMap.Range([&](const std::any& k, const std::any& v) {
    if (!filter || filter(k, v)) out.push_back(v);
    return true;
  });
  if (less) SortByCallerOrder(out, less);
  return out;
}

void SyncMap::ListRangeV2(const PairFilter& filter, const PairLess& less,
                          const PairVisitor& visit) const {
  std::vector<Pair> pairs;
  storeMap.Range([&](const std::any& k, const std::any& v) {
    if (!filter || filter(k, v)) pairs.emplace_back(k, v);
    return true;
  });
  if (less) {
    SortByCallerOrder(pairs, [&less](const Pair& a, const Pair& b) {
      return less(a.first, a.second, b.first, b.second);
    });
  }
  for (const auto& [k, v] : pairs) {
    if (!visit(k, v)) return;
  }
}

void SyncMap::ListRangeV3(int64_t mode, int64_t snapshot, const PairFilter& filter,
                          const PairLess& less, const PairVisitor& visit) const {
  if (snapshot == 0 && mode == 0) return storeMap.Range(visit);
  if (snapshot == 0 && mode == 1) {
    return storeMap.Range([&](const std::any& k, const std::any& v) {
      if (!filter || filter(k, v)) visit(k, v);
      return true;
    });
  }
  ListRangeV2(filter, less, visit);
}

std::vector<std::any> SyncMap::ListSorted(const ValueLess& less) const { return ListEx(nullptr, less); }

std::pair<std::any, bool> SyncMap::Load(std::any key) const { return storeMap.Load(std::move(key)); }

std::pair<std::any, bool> SyncMap::LoadAndDelete(std::any key) {
  return storeMap.LoadAndDelete(std::move(key));
}

std::pair<std::any, bool> SyncMap::LoadOrStore(std::any key, std::any value) {
  return storeMap.LoadOrStore(std::move(key), std::move(value));
}

std::any SyncMap::LoadOrStoreFunc(std::any key, const CreateFunc& create, const DiscardFunc& discard) {
  return LoadOrStoreFunc2(std::move(key), create, discard).first;
}

std::pair<std::any, bool> SyncMap::LoadOrStoreFunc2(std::any key, const CreateFunc& create,
                                                    const DiscardFunc& discard) {
  if (auto found = storeMap.Load(key); found.second) return found;
  std::any fresh = CanonicalAny(create());
  auto [stored, loaded] = storeMap.LoadOrStore(std::move(key), fresh);
  if (loaded && discard) discard(fresh);
  return {std::move(stored), loaded};
}

std::any SyncMap::PickFirst(const PairFilter& filter, const ValueLess& less) const {
  std::vector<std::any> all = ListEx(filter, less);
  return all.empty() ? std::any() : std::move(all.front());
}

void SyncMap::Range(const PairVisitor& visit) const { storeMap.Range(visit); }

void SyncMap::Remove(std::any key) { storeMap.LoadAndDelete(std::move(key)); }

std::pair<std::any, bool> SyncMap::RemoveAndGet(std::any key) {
  return storeMap.LoadAndDelete(std::move(key));
}

bool SyncMap::RemoveEx(std::any key) { return storeMap.LoadAndDelete(std::move(key)).second; }

void SyncMap::Set(std::any key, std::any value) { storeMap.Store(std::move(key), std::move(value)); }

void SyncMap::Store(std::any key, std::any value) { storeMap.Store(std::move(key), std::move(value)); }

std::string SyncMap::ValAsString(std::string_view sep, const PairFilter& filter,
                                 const ValueLess& less) const {
  std::string out;
  bool first = true;
  for (const std::any& v : ListEx(filter, less)) {
    const std::string* text = TextOf(v);
    if (!text) continue;
    if (!first) out.append(sep);
    out.append(*text);
    first = false;
  }
  return out;
}

std::string SyncMap::ValAsString2(std::string_view sep, const PairFilter& filter, int64_t desc) const {
  auto text = [](const std::any& v) -> std::string_view {
    const std::string* s = TextOf(v);
    return s ? std::string_view(*s) : std::string_view();
  };
  ValueLess less;
  if (desc == 0) {
    less = [text](const std::any& a, const std::any& b) { return text(a) < text(b); };
  } else {
    less = [text](const std::any& a, const std::any& b) { return text(a) > text(b); };
  }
  return ValAsString(sep, filter, less);
}

}  // namespace corekit
