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
  std::erase(steps_, key);
  auto it = std::find_if(keys_.begin(), keys_.end(), [&](const AskedKey& k) { return k.key == key; });
  if (it == keys_.end()) {
    keys_.push_back({std::string(key), std::string(kind), std::move(def)});
  } else if (it->kind == "value" && kind != "value") {
    it->kind = kind;
    it->def = std::move(def);
  }
}

void KeyRecord::AskedStep(std::string_view key) {
  std::lock_guard<std::mutex> l(mu_);
  if (std::any_of(keys_.begin(), keys_.end(), [&](const AskedKey& k) { return k.key == key; })) return;
  keys_.push_back({std::string(key), "value", ""});
  steps_.emplace_back(key);
}

bool KeyRecord::OnlyStep(std::string_view key) const {
  std::lock_guard<std::mutex> l(mu_);
  return std::find(steps_.begin(), steps_.end(), key) != steps_.end();
}

bool KeyRecord::AskedUnder(std::string_view prefix) const {
  std::lock_guard<std::mutex> l(mu_);
  return std::any_of(keys_.begin(), keys_.end(), [&](const AskedKey& k) { return k.key.starts_with(prefix); });
}

void KeyRecord::AskedWhole() {
  std::lock_guard<std::mutex> l(mu_);
  whole_ = true;
}

std::vector<AskedKey> KeyRecord::Keys() const {
  std::lock_guard<std::mutex> l(mu_);
  return keys_;
}

bool KeyRecord::Whole() const {
  std::lock_guard<std::mutex> l(mu_);
  return whole_;
}

bool KeyRecord::WasAsked(std::string_view key) const {
  std::lock_guard<std::mutex> l(mu_);
  return std::any_of(keys_.begin(), keys_.end(), [&](const AskedKey& k) { return k.key == key; });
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

void AskedWhole(const qvsvalue::QvValue* node) {
  if (KeyRecord* r = WatcherOf(node)) r->AskedWhole();
}

void WatchCopy(const qvsvalue::QvValue* node, const qvsvalue::QvValue* copy) {
  if (KeyRecord* r = WatcherOf(node); r && copy) Watches().push_back({copy, r});
}

namespace {

// The members of obj, at prefix, that no path asked of rec names.
void unaskedUnder(const SuperValue& obj, const std::string& prefix, const KeyRecord& rec,
                  std::vector<std::string>& out) {
  const int64_t n = obj.Length();
  for (int64_t i = 0; i < n; i++) {
    const std::string path = prefix + "." + obj.KeyNameByIndex(i);
    if (rec.WasAsked(path)) continue;
    const SuperValue member = obj.ValueByIndex(i);
    if (member.IsObject() && rec.AskedUnder(path + ".")) {
      unaskedUnder(member, path, rec, out);
    } else {
      out.push_back(path);
    }
  }
}

}  // namespace

std::vector<std::string> UnaskedKeys(const SuperValue& conf, const KeyRecord& rec) {
  std::vector<std::string> out;
  if (rec.Whole() || !conf.IsObject()) return out;
  const int64_t n = conf.Length();
  for (int64_t i = 0; i < n; i++) {
    std::string key = conf.KeyNameByIndex(i);
    if (!rec.WasAsked(key)) {
      out.push_back(std::move(key));
    } else if (rec.OnlyStep(key)) {
      // Read through the watched object itself: not watched as a read.
      const SuperValue member = conf.ValueByIndex(i);
      if (member.IsObject()) unaskedUnder(member, key, rec, out);
    }
  }
  return out;
}

}  // namespace wrapper
