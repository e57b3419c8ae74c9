/*
 * Fills an object node so that a repeated name lands in the slot its first use took. Slot returns
 * a node to fill and Put installs a finished one; both look the name up with Find and append
 * through Add.
 */
#include "qvsvalue/codec_nodes.h"

#include "qvsvalue/value_cache.h"

namespace qvsvalue {

namespace {

// Below this many members a scan beats hashing.
constexpr size_t kHashFrom = 16;

}  // namespace

// Sharing takes precedence over the arena, and borrowed text needs s to outlive it.
QvText KeepText(std::string_view s, ValueCache* arena, bool share) {
  if (share) return QvText::Borrow(s);
  if (arena != nullptr && s.size() > 15) return QvText::View(arena->StoreText(s));
  return QvText::Copy(s);
}

int64_t KeyedSlots::Find(std::string_view key) const {
  if (keys_.size() >= kHashFrom) {
    auto it = index_.find(key);
    return it == index_.end() ? -1 : static_cast<int64_t>(it->second);
  }
  for (size_t i = 0; i < keys_.size(); i++) {
    if (keys_[i] == key) return static_cast<int64_t>(i);
  }
  return -1;
}

void KeyedSlots::Add(std::string_view key, NodeRef node) {
  CodecAccess::AddMember(obj_, KeepText(key, arena_, share_), std::move(node));
  keys_.push_back(key);
  if (keys_.size() == kHashFrom) {
    // The 16th member indexes all sixteen names at once; later ones add one entry each, so Find
    // can then rely on the index alone.
    for (size_t i = 0; i < keys_.size(); i++) index_.emplace(keys_[i], i);
  } else if (keys_.size() > kHashFrom) {
    index_.emplace(key, keys_.size() - 1);
  }
}

NodeRef KeyedSlots::Slot(std::string_view key, ValueType kind) {
  const int64_t pos = Find(key);
  if (pos < 0) {
    NodeRef n = NewNode(arena_, kind);
    Add(key, n);
    return n;
  }
  NodeRef& v = CodecAccess::MemberAt(obj_, static_cast<size_t>(pos));
  // A read-only node must not be reset in place, so the slot gets a new one.
  if (!v || v->ReadOnly()) {
    v = NewNode(arena_, kind);
  } else {
    v->Reset(kind);
  }
  return v;
}

void KeyedSlots::Put(std::string_view key, NodeRef node) {
  const int64_t pos = Find(key);
  if (pos < 0) {
    Add(key, std::move(node));
  } else {
    CodecAccess::MemberAt(obj_, static_cast<size_t>(pos)) = std::move(node);
  }
}

}  // namespace qvsvalue
