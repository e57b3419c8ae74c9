// Value nodes: one JSON-like value of fifteen kinds. Objects keep their
// members in insertion order (a key may repeat; every keyed operation
// acts on the first member with that key), arrays a list of references.
//
// Ownership: a node is held through NodeRef. Nodes allocated one by one
// are reference counted and live while any parent or NodeRef holds them;
// nodes of an arena (value_cache.h) live until the arena's root is
// released with FreeValue, whatever still refers to them, so no node of
// a released tree may stay linked anywhere. The five shared constants
// (null, true, false, NaN, Inf) are never freed and never changed.
// Lookups return plain pointers, valid while the tree holds the node.
//
// Threads: nodes carry no locks; a tree is used by one thread at a time
// (even reading a raw string as text changes its node). The constants
// may be read by any thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "QvCommonLib/date_time.h"
#include "corekit/error.h"
#include "corekit/time.h"
#include "qvsvalue/qv_list.h"
#include "qvsvalue/qv_text.h"

namespace qvsvalue {

enum ValueType : uint8_t {
  kObject = 0,
  kArray = 1,
  kString = 2,
  kRawString = 3,  // text still escaped as it stood in JSON; decoded on first read as text
  kInt = 4,
  kFloat32 = 5,
  kFloat64 = 6,
  kDateTime = 7,  // nanoseconds since 1970-01-01 00:00:00 UTC
  kBinary = 8,
  kExt = 9,  // first byte the extension type, the rest its data
  kNull = 10,
  kTrue = 11,
  kFalse = 12,
  kNaN = 13,
  kInf = 14,
};

// Byte-string sub-types with a text form of their own.
inline constexpr uint8_t kBinObjectId = 7;     // 12-byte object id
inline constexpr uint8_t kBinDecimal128 = 19;  // 16-byte decimal

class QvValue;
class ValueCache;

// Counted reference to a node; free for arena nodes and the constants.
// Whether the reference counts is kept in the reference itself, so that
// dropping one never reads the node (an arena may already be reused).
class NodeRef {
 public:
  constexpr NodeRef() noexcept = default;
  constexpr NodeRef(std::nullptr_t) noexcept {}  // NOLINT: null converts
  // Shares p (one more reference for a counted node).
  explicit NodeRef(QvValue* p) noexcept;
  // Takes over the reference a new counted node is made with.
  static NodeRef Adopt(QvValue* p) noexcept {
    NodeRef r;
    r.bits_ = reinterpret_cast<uintptr_t>(p) | kCounted;
    return r;
  }
  NodeRef(const NodeRef& o) noexcept : bits_(o.bits_) {
    if (bits_ & kCounted) RetainNode(get());
  }
  NodeRef(NodeRef&& o) noexcept : bits_(o.bits_) { o.bits_ = 0; }
  NodeRef& operator=(const NodeRef& o) noexcept {
    NodeRef(o).swap(*this);
    return *this;
  }
  NodeRef& operator=(NodeRef&& o) noexcept {
    NodeRef(std::move(o)).swap(*this);
    return *this;
  }
  ~NodeRef() {
    if (bits_ & kCounted) ReleaseNode(get());
  }

  QvValue* get() const { return reinterpret_cast<QvValue*>(bits_ & ~kCounted); }
  QvValue* operator->() const { return get(); }
  QvValue& operator*() const { return *get(); }
  explicit operator bool() const { return bits_ != 0; }
  void swap(NodeRef& o) noexcept { std::swap(bits_, o.bits_); }

 private:
  static constexpr uintptr_t kCounted = 1;
  static void RetainNode(QvValue* p) noexcept;
  static void ReleaseNode(QvValue* p) noexcept;

  uintptr_t bits_ = 0;
};

// One member of an object.
struct strkv {
  QvText K;
  NodeRef V;
};

// The members of an object node, in insertion order.
class VObject {
 public:
  // Position of the first member with the key, or -1.
  int64_t indexByName(std::string_view key) const;
  QvValue* ValueByName(std::string_view key) const;
  // Deletes the first member with the key.
  void Remove(std::string_view key);

  QvList<strkv> strkvs;
};

using PathNames = std::span<const std::string_view>;

// The decision for a member present in both trees of a merge.
using MergeOp = uint8_t;
inline constexpr MergeOp kMergeReplace = 1;
inline constexpr MergeOp kMergeMerge = 2;  // any other value keeps the member
// (key path joined by "/", destination member, source member).
using MergeFunc = std::function<MergeOp(std::string_view keyPath, QvValue* dst, QvValue* src)>;

// 56 bytes, so that records of a tree pack closely.
class QvValue {
 public:
  // A null node; NewValue makes nodes of other kinds.
  constexpr QvValue() noexcept {}
  ~QvValue();
  QvValue(const QvValue&) = delete;
  QvValue& operator=(const QvValue&) = delete;

  ValueType Type() const { return DataType; }
  uint8_t ExtType() const { return ExtType_; }
  // Sets the sub-type of a byte-string node; other kinds ignore it.
  void SetBinType(uint8_t t);
  // The arena this node is the root of, else null.
  class ValueCache* ValueCache() const { return ownercache; }
  bool ReadOnly() const { return flags_ == kConstantNode; }

  // New kind, empty content. Member and element storage is kept for the
  // kind that uses it.
  void Reset(ValueType kind);
  // Empties the node, keeps its kind and scalar slot; on an arena's root
  // it also rewinds the arena to the root.
  void Clear();

  // --- structure ---
  // Members of an object, elements of an array, else 0.
  int64_t Count() const;
  // The i-th member (key, node); an array gives an empty key; out of range
  // or a scalar gives ("", null).
  std::pair<std::string_view, QvValue*> Items(int64_t i) const;
  QvValue* ValueByIndex(int64_t i) const;
  std::string_view KeyNameByIndex(int64_t i) const;
  // Calls f(key, node) per member or element until it returns false.
  template <class F>
  void Visit(F&& f) const;
  // Object: the first member with the name; array: the name read as index.
  QvValue* ValueByName(std::string_view name) const;
  QvValue* Find(std::string_view name) const { return ValueByName(name); }
  QvValue* ValueByPath(PathNames names) const;

  // The members of an object; empty for other kinds.
  const VObject& Members() const;
  void RemoveKey(std::string_view key);
  // Removes the first member with the key and hands it over.
  NodeRef ExtractValue(std::string_view key);

  // --- children ---
  // On a shared constant the keyed and indexed creators leave it as it is
  // and hand back a node attached nowhere.
  NodeRef SetKey(std::string_view key, ValueType kind) { return SetKeyCached(key, kind, ownercache); }
  NodeRef SetKeyCached(std::string_view key, ValueType kind, class ValueCache* arena);
  void SetKeyValue(std::string_view key, QvValue* node);
  NodeRef SetIndex(int64_t i, ValueType kind) { return SetIndexCached(i, kind, ownercache); }
  NodeRef SetIndexCached(int64_t i, ValueType kind, class ValueCache* arena);
  void SetIndexValue(int64_t i, QvValue* node);
  NodeRef Append(ValueType kind) { return InsertValue(2147483647, kind); }
  NodeRef InsertValue(int64_t i, ValueType kind);
  void RemoveIndex(int64_t i);
  // Walks and creates a path of objects; the last member gets the kind.
  // A path of more than kMaxPathSteps steps creates nothing (null).
  NodeRef ForcePath(ValueType kind, PathNames names);

  // --- typed reading (value_get.cc) ---
  int64_t IntDef(int64_t def) const;
  int64_t Int() const { return IntDef(0); }
  double DoubleDef(double def) const;
  double Double() const { return DoubleDef(0); }
  float FloatDef(float def) const;
  float Float() const { return FloatDef(0); }
  bool BoolDef(bool def) const;
  bool Bool() const { return BoolDef(false); }
  // Decodes a raw string into a string node.
  std::string StringDef(std::string_view def);
  std::string String() { return StringDef(""); }
  QvCommonLib::TDateTime DateTimeDef(QvCommonLib::TDateTime def) const;
  QvCommonLib::TDateTime DateTime() const { return DateTimeDef(-1); }
  corekit::Time TimeValueDef(const corekit::Time& def) const;
  corekit::Time TimeValue() const { return TimeValueDef(corekit::Time()); }
  // Decodes a raw string into a string node.
  corekit::Duration Duration(corekit::Duration def);

  std::string StringByPath(std::string_view def, PathNames names) const;
  int64_t IntByPath(int64_t def, PathNames names) const;
  bool BoolByPath(bool def, PathNames names) const;
  float FloatByPath(float def, PathNames names) const;
  double DoubleByPath(double def, PathNames names) const;
  QvCommonLib::TDateTime DateTimeByPath(QvCommonLib::TDateTime def, PathNames names) const;
  corekit::Time TimeValueByPath(const corekit::Time& def, PathNames names) const;
  corekit::Duration DurationByPath(corekit::Duration def, PathNames names) const;

  std::string StringByName(std::string_view name, std::string_view def) const;
  int64_t IntByName(std::string_view name, int64_t def) const;
  bool BoolByName(std::string_view name, bool def) const;
  float FloatByName(std::string_view name, float def) const;
  double DoubleByName(std::string_view name, double def) const;
  corekit::Time TimeByName(std::string_view name, const corekit::Time& def) const;
  corekit::Duration DurationByName(corekit::Duration def, std::string_view name) const;
  std::string AsString(std::string_view name, std::string_view def) const { return StringByName(name, def); }
  bool AsBool(std::string_view name, bool def) const { return BoolByName(name, def); }
  int64_t AsInt(std::string_view name, int64_t def) const { return IntByName(name, def); }
  int64_t AsInt64(std::string_view name, int64_t def) const { return IntByName(name, def); }
  float AsFloat(std::string_view name, float def) const { return FloatByName(name, def); }
  double AsDouble(std::string_view name, double def) const { return DoubleByName(name, def); }
  QvCommonLib::TDateTime AsDateTime(std::string_view name, QvCommonLib::TDateTime def) const;
  corekit::Duration AsDuration(corekit::Duration def, std::string_view name) const {
    return DurationByName(def, name);
  }

  // The i-th member or element read with 0 / "" / false as its default;
  // def only when there is none.
  int64_t IntByIndex(int64_t i, int64_t def) const;
  std::string StringByIndex(int64_t i, std::string_view def) const;
  bool BoolByIndex(int64_t i, bool def) const;
  float FloatByIndex(int64_t i, float def) const;
  double DoubleByIndex(int64_t i, double def) const;

  // --- typed writing (value_set.cc); no effect on a shared constant ---
  void SetInt(int64_t v);
  void SetString(std::string_view v);
  // Text in JSON-escaped form; decoded on first reading as text.
  void SetRawString(std::string_view escaped);
  void SetFloat(float v);
  // A date-time node stays one and takes v as a day count.
  void SetDouble(double v);
  void SetTime(const corekit::Time& t);
  void SetDelphiTime(QvCommonLib::TDateTime d);
  void SetBool(bool v);

  void SetKeyString(std::string_view key, std::string_view v);
  void SetKeyInt(std::string_view key, int64_t v);
  void SetKeyFloat(std::string_view key, float v);
  void SetKeyDouble(std::string_view key, double v);
  void SetKeyTime(std::string_view key, const corekit::Time& t);
  // Links the shared true or false constant.
  void SetKeyBool(std::string_view key, bool v);
  void SetIndexString(int64_t i, std::string_view v);
  void SetIndexInt(int64_t i, int64_t v);
  void SetIndexFloat(int64_t i, float v);
  void SetIndexDouble(int64_t i, double v);
  void SetIndexTime(int64_t i, const corekit::Time& t);
  void SetIndexBool(int64_t i, bool v);

  // --- copies and comparison (value_copy.cc) ---
  // Deep copy; with useArena the copy is the root of a fresh pooled arena
  // (release it with FreeValue). Kinds true to Inf are not copied.
  NodeRef Clone(bool useArena) const;
  void CopyFrom(const QvValue* source, class ValueCache* arena);
  // Appends copies of the members of an object source to an object, of
  // the elements of an array source to an array; other pairs do nothing.
  void AddFrom(const QvValue* source, class ValueCache* arena);
  // Merges two objects or two arrays; without a callback every conflict
  // merges (two scalars become an array of both).
  void MergeWith(QvValue* source, const MergeFunc& fn);
  // Decodes raw strings it compares with strings.
  bool Equal(QvValue* other);

  // --- bytes (value_binary.cc) ---
  std::string_view Binary() const;
  size_t BinLen() const;
  uint8_t BinExtType() const;
  void SetExtType(uint8_t type);
  // Without copy the node refers to the caller's bytes, which must stay
  // unchanged while it does.
  void SetBinary(std::string_view bytes, bool copy);
  corekit::Error SaveBinaryToFile(const std::string& path) const;
  corekit::Error SetBinaryFromFile(const std::string& path);

  // --- codecs ---
  // JSON text into this node (json_reader.cc); with share, texts without
  // escapes refer to the input, which must then outlive the tree.
  corekit::Error LoadFromJson(std::string_view text, bool share);
  // Appends the node as JSON text (json_writer.cc).
  void ToJson(bool indent, uint8_t escMode, bool dateSwitch, std::string& dst) const;
  // The indentation-based YAML subset into this node (yaml_reader.cc).
  corekit::Error LoadFromYaml(std::string_view text);
  // One BSON document into this node (bson_codec.cc); with share, names,
  // texts and bytes refer to the input, which must then outlive the tree.
  corekit::Error LoadFromBson(std::string_view data, bool share);
  // Appends the node as BSON; raw strings are decoded in place first.
  void ToBson(std::string& dst);
  // One MessagePack value into this node (msgpack_codec.cc); share as
  // for LoadFromBson.
  corekit::Error LoadFromMsgPack(std::string_view data, bool share);
  void ToMsgPack(std::string& dst) const;

 private:
  friend class NodeRef;
  friend class ValueCache;
  friend class JsonReader;
  friend class JsonWriter;
  friend struct CodecAccess;
  friend struct ConstantNodes;
  friend NodeRef NewValue(ValueType kind);
  friend NodeRef NewNode(class ValueCache* arena, ValueType kind);
  friend NodeRef clone(const QvValue* n, class ValueCache* arena, int depth);
  friend void FreeValue(QvValue* node);

  enum : uint8_t { kCountedNode = 0, kArenaNode = 1, kConstantNode = 2 };
  // list_: which member of the list union is live, and whether the list
  // is known to own nothing (the reader's arena trees), so that reusing
  // the record may drop its entries unread.
  enum : uint8_t { kNoList = 0, kMemberList = 1, kElementList = 2, kListKind = 3, kCleanList = 0x80 };
  constexpr QvValue(ValueType kind, uint8_t flags) noexcept : DataType(kind), flags_(flags) {}

  bool IsRoot() const { return ownercache != nullptr; }
  // Empties the lists and texts kept for the kind; the rest of Clear.
  void ClearContent();
  // Makes the list of the kind the live one (storage of the other dropped).
  void UseMembers();
  void UseElements();
  void DropLists();
  // The lists for changes that may add entries owning something.
  QvList<strkv>& EditMembers() {
    list_ &= ~kCleanList;
    return fobject.strkvs;
  }
  QvList<NodeRef>& EditElements() {
    list_ &= ~kCleanList;
    return farr;
  }
  // The scalar slot, texts, bytes and sub-type of n.
  void CopyScalar(const QvValue* n);

  ValueType DataType = kNull;
  uint8_t ExtType_ = 0;
  uint8_t flags_ = kCountedNode;
  uint8_t list_ = kNoList;
  std::atomic<uint32_t> refs_{1};
  class ValueCache* ownercache = nullptr;
  int64_t simpleV = 0;
  // The text of kinds 2 and 3, the bytes of kinds 8 and 9.
  QvText fstrvalue;
  union {
    char nolist_ = 0;
    VObject fobject;        // kObject
    QvList<NodeRef> farr;  // kArray
  };
};

void FreeValue(QvValue* node);

// The shared constant of a kind from kNull to kInf, else null.
QvValue* SharedConstant(ValueType kind);

// The shared constant for kinds kNull to kInf, else a new counted node.
NodeRef NewValue(ValueType kind);
// With useArena the root of a fresh pooled arena, else a new object with
// room for 8 members.
NodeRef NewObject(bool useArena);
// The shared constant for kinds kNull to kInf, else the root of a fresh
// pooled arena, which FreeValue must release.
NodeRef NewCacheValue(ValueType kind);
// A node of the kind from the arena, or counted when arena is null.
NodeRef NewNode(class ValueCache* arena, ValueType kind);
// Deep copy, nodes from the arena when given (the first becomes its root).
NodeRef clone(const QvValue* n, class ValueCache* arena, int depth = 0);

inline NodeRef::NodeRef(QvValue* p) noexcept : bits_(reinterpret_cast<uintptr_t>(p)) {
  if (p && p->flags_ == QvValue::kCountedNode) {
    bits_ |= kCounted;
    RetainNode(p);
  }
}

inline void NodeRef::RetainNode(QvValue* p) noexcept { p->refs_.fetch_add(1, std::memory_order_relaxed); }

inline void NodeRef::ReleaseNode(QvValue* p) noexcept {
  if (p->refs_.fetch_sub(1, std::memory_order_acq_rel) == 1) delete p;
}

static_assert(sizeof(QvValue) == 56);

template <class F>
void QvValue::Visit(F&& f) const {
  if (DataType == kObject) {
    for (const strkv& kv : fobject.strkvs) {
      if (!f(kv.K.view(), kv.V.get())) return;
    }
  } else if (DataType == kArray) {
    for (const NodeRef& e : farr) {
      if (!f(std::string_view(), e.get())) return;
    }
  }
}

}  // namespace qvsvalue
