#include "hux/MyProj/wrapper/key_record.h"

#include <algorithm>
#include <utility>

#include "hux/MyProj/wrapper/super_value.h"

namespace wrapper {

namespace {

struct Watched {
  const qvsvalue::QvValue* node;
  KeyRecord* rec;
};

// The watches of this thread, innermost last; a watch's copies follow it.
std::vector<Watched>& Watches() {
  thread_local std::vector<Watched> w;
  return w;
}

}  // namespace

void KeyRecord::Asked(std::string_view key, std::string_view kind, std::string def) {
  std::lock_guard<std::mutex> l(mu_);
  auto it = std::find_if(keys_.begin(), keys_.end(), [&](const AskedKey& k) { return k.key == key; });
  if (it == keys_.end()) {
    keys_.push_back({std::string(key), std::string(kind), std::move(def)});
  } else if (it->kind == "value" && kind != "value") {
    it->kind = kind;
    it->def = std::move(def);
  }
}

std::vector<AskedKey> KeyRecord::Keys() const {
  std::lock_guard<std::mutex> l(mu_);
  return keys_;
}

KeyWatch::KeyWatch(const SuperValue& conf, KeyRecord& rec) : depth_(Watches().size()) {
  Watches().push_back({conf.Val(), &rec});
}

// Drops this watch and what was watched after it.
KeyWatch::~KeyWatch() { Watches().resize(depth_); }

KeyRecord* WatcherOf(const qvsvalue::QvValue* node) {
  if (node == nullptr) return nullptr;
  const std::vector<Watched>& w = Watches();
  for (auto it = w.rbegin(); it != w.rend(); ++it) {
    if (it->node == node) return it->rec;
  }
  return nullptr;
}

void WatchCopy(const qvsvalue::QvValue* node, const qvsvalue::QvValue* copy) {
  if (KeyRecord* r = WatcherOf(node); r && copy) Watches().push_back({copy, r});
}

}  // namespace wrapper
