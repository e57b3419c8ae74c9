// Node building shared by the BSON and MessagePack codecs: direct access
// to a node's scalar slot and bytes, texts kept the way a read asks for,
// and the member slots of an object being filled. Used on one tree by one
// thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "qvsvalue/qv_value.h"
#include "qvsvalue/tree_bounds.h"

namespace qvsvalue {

// Nesting the BSON, MessagePack and YAML readers accept, as for JSON.
inline constexpr int kMaxCodecDepth = kMaxTreeDepth;

struct CodecAccess {
  // Resets n to the kind with the scalar slot and sub-type; constants stay.
  static void SetScalar(QvValue* n, ValueType kind, int64_t slot, uint8_t extType = 0) {
    if (n->ReadOnly()) return;
    n->Reset(kind);
    n->simpleV = slot;
    n->ExtType_ = extType;
  }
  // Resets n to a text or bytes kind holding t.
  static void SetBytes(QvValue* n, ValueType kind, QvText t, uint8_t extType = 0) {
    if (n->ReadOnly()) return;
    n->Reset(kind);
    n->fstrvalue = std::move(t);
    n->ExtType_ = extType;
  }
  static int64_t Slot(const QvValue* n) { return n->simpleV; }
  // The stored text or bytes (an extension's type byte first).
  static std::string_view Bytes(const QvValue* n) { return n->fstrvalue.view(); }
  static void AddMember(QvValue* obj, QvText key, NodeRef v) { obj->EditMembers().push_back({std::move(key), std::move(v)}); }
  static NodeRef& MemberAt(QvValue* obj, size_t i) { return obj->EditMembers()[i].V; }
};

// Bytes of the input as a node keeps them: a view with share, else a copy
// (in the arena's text store when there is one).
QvText KeepText(std::string_view s, ValueCache* arena, bool share);

// Fills the members of an object by key; a repeated key keeps its first
// position and takes the later value. Keys are looked up by the input
// bytes they came from, hashed once the object grows, so reading a large
// map stays linear.
// REQUIRES: obj is an empty object that only this filler adds to, and the
// key views stay valid while the filler is used.
class KeyedSlots {
 public:
  KeyedSlots(QvValue* obj, ValueCache* arena, bool share) : obj_(obj), arena_(arena), share_(share) {}

  // The member's node, new or reset to the kind (its old content dropped).
  NodeRef Slot(std::string_view key, ValueType kind);
  // Links node as the member's value.
  void Put(std::string_view key, NodeRef node);

 private:
  // The member position of the key, or -1.
  int64_t Find(std::string_view key) const;
  void Add(std::string_view key, NodeRef node);

  QvValue* obj_;
  ValueCache* arena_;
  bool share_;
  std::vector<std::string_view> keys_;  // by member position
  std::unordered_map<std::string_view, size_t> index_;
};

}  // namespace qvsvalue
