// Native values into nodes: a value of any C++ type is stored into a node
// itself (SetValue), into a member by key (SetKeyvalue) or into an element
// by index (SetIndexvalue). Scalars become scalar nodes, byte lists byte
// strings, times date-times (or day counts), lists arrays, maps and
// records (types with a field table, field_table.h) objects, recursively.
// A value of a kind that is not converted stores nothing; nothing fails.
//
// The kind is decided by the static type; a std::any is dispatched on the
// type it holds among the built-in forms and the types added with
// RegisterNativeType. Types may convert themselves by offering
// void EncodeToQvValue(QvValue*) const.
//
// Threads: no locks; the caller holds the tree and its arena for the call.
// Registration is for package set-up; lookups are safe from any thread.
#pragma once

#include <any>
#include <cstdint>
#include <string>
#include <string_view>
#include <typeindex>

#include "qvsvalue/native_kinds.h"
#include "qvsvalue/tree_bounds.h"
#include "qvsvalue/value_cache.h"

namespace qvsvalue {

// Native structures that reach themselves through pointers end here.
inline constexpr int kMaxNativeDepth = kMaxTreeDepth;

// Where one converted value goes: the node itself, a member of an object
// or an element of an array, with the arena new nodes come from.
class NativeSink {
 public:
  static NativeSink Self(QvValue* node) { return NativeSink(kSelf, node, {}, 0, node->ValueCache(), 0); }
  static NativeSink Key(QvValue* parent, std::string_view key, class ValueCache* arena, int depth = 0) {
    return NativeSink(kKey, parent, key, 0, arena, depth);
  }
  static NativeSink Index(QvValue* parent, int64_t i, class ValueCache* arena, int depth = 0) {
    return NativeSink(kIndex, parent, {}, i, arena, depth);
  }

  // The target of a scalar: the node reset to the kind when it has
  // another, or the member or element got with the kind.
  NodeRef Scalar(ValueType kind) const;
  // The target of a list, map or record: the node itself is emptied
  // first, an existing member or element of the kind is reused.
  NodeRef Container(ValueType kind) const;
  NodeRef HookTarget() const;

  void Text(std::string_view v) const;
  void Int(int64_t v) const;
  void Float32(float v) const;
  void Float64(double v) const;
  // The node becomes true or false; a member or element links the constant.
  void Bool(bool v) const;
  // The node takes the day count, a member or element a date-time.
  void Time(const corekit::Time& t) const;
  void Bytes(std::string_view bytes) const;
  // The node takes a deep copy, a member or element links n itself.
  void Link(QvValue* n) const;
  void EmptyMap() const;
  void UnsupportedKeyMap() const;
  // A value held in std::any; no value stores nothing.
  void Any(const std::any& v) const;

  NativeSink Member(QvValue* object, std::string_view key) const { return Key(object, key, arena_, depth_ + 1); }
  NativeSink Element(QvValue* array, int64_t i) const { return Index(array, i, arena_, depth_ + 1); }
  class ValueCache* arena() const { return arena_; }
  bool TooDeep() const { return depth_ > kMaxNativeDepth; }

 private:
  enum Place : uint8_t { kSelf, kKey, kIndex };
  NativeSink(Place place, QvValue* node, std::string_view key, int64_t index, class ValueCache* arena, int depth)
      : place_(place), node_(node), key_(key), index_(index), arena_(arena), depth_(depth) {}

  Place place_;
  QvValue* node_;
  std::string_view key_;
  int64_t index_;
  class ValueCache* arena_;
  int depth_;
};

// Converter of values held in std::any of one exact type.
using AnyEncoder = void (*)(const NativeSink& sink, const std::any& value);
void RegisterAnyEncoder(std::type_index type, AnyEncoder encoder);

namespace native {

template <class T>
void Encode(const NativeSink& s, const T& v);

template <class T>
inline constexpr bool kIsDirectMapValue =
    std::is_same_v<T, std::any> || std::is_same_v<T, std::string> || std::is_same_v<T, int64_t> || std::is_same_v<T, int>;

template <class T>
struct DirectMap : std::false_type {};
template <class V>
struct DirectMap<std::map<std::string, V>> : std::bool_constant<kIsDirectMapValue<V>> {};
template <class V>
struct DirectMap<std::unordered_map<std::string, V>> : std::bool_constant<kIsDirectMapValue<V>> {};

// The types recognised before any look at their kind.
template <class T>
inline constexpr bool kIsDirect =
    kinds::kIsText<T> || std::is_arithmetic_v<T> || kinds::kIsByteList<T> || std::is_same_v<T, corekit::Time> ||
    kinds::kIsNodeRef<T> || std::is_same_v<T, std::vector<std::any>> || std::is_same_v<T, std::vector<std::string>> ||
    DirectMap<T>::value;

template <class T>
inline constexpr bool kIsIntKind = kinds::kIsInteger<T> || std::is_enum_v<T>;

template <class T>
int64_t IntOf(T v) {
  if constexpr (std::is_enum_v<T>) {
    return IntOf(static_cast<std::underlying_type_t<T>>(v));
  } else {
    return static_cast<int64_t>(v);  // unsigned 64-bit values keep their bits
  }
}

inline QvValue* NodeOf(const NodeRef& n) { return n.get(); }
inline QvValue* NodeOf(QvValue* n) { return n; }
inline QvValue* NodeOf(const QvValue* n) { return const_cast<QvValue*>(n); }

template <class T>
void EncodeDirect(const NativeSink& s, const T& v) {
  if constexpr (kinds::kIsText<T>) {
    s.Text(kinds::TextOf(v));
  } else if constexpr (std::is_same_v<T, bool>) {
    s.Bool(v);
  } else if constexpr (std::is_same_v<T, float>) {
    s.Float32(v);
  } else if constexpr (std::is_floating_point_v<T>) {
    s.Float64(static_cast<double>(v));
  } else if constexpr (std::is_arithmetic_v<T>) {
    s.Int(IntOf(v));
  } else if constexpr (kinds::kIsByteList<T>) {
    s.Bytes(kinds::BytesOf(v));
  } else if constexpr (std::is_same_v<T, corekit::Time>) {
    s.Time(v);
  } else if constexpr (kinds::kIsNodeRef<T>) {
    s.Link(NodeOf(v));
  } else if constexpr (std::is_same_v<T, std::vector<std::any>>) {
    NodeRef a = s.Container(kArray);
    for (size_t i = 0; i < v.size(); i++) s.Element(a.get(), static_cast<int64_t>(i)).Any(v[i]);
  } else if constexpr (std::is_same_v<T, std::vector<std::string>>) {
    NodeRef a = s.Container(kArray);
    for (size_t i = 0; i < v.size(); i++) a->SetIndexCached(static_cast<int64_t>(i), kString, s.arena())->SetString(v[i]);
  } else {
    NodeRef o = s.Container(kObject);
    for (const auto& [key, val] : v) {
      using V = kinds::Bare<decltype(val)>;
      if constexpr (std::is_same_v<V, std::any>) {
        s.Member(o.get(), key).Any(val);
      } else if constexpr (std::is_same_v<V, std::string>) {
        o->SetKeyCached(key, kString, s.arena())->SetString(val);
      } else {
        o->SetKeyCached(key, kInt, s.arena())->SetInt(val);
      }
    }
  }
}

// Map keys: texts as they are, integers in decimal, one pointer followed.
template <class K>
inline constexpr bool kIsKeyKind = kinds::kIsText<K> || kIsIntKind<K>;
template <class K>
constexpr bool SupportedKey() {
  if constexpr (kinds::kIsPointer<K>) {
    return kIsKeyKind<kinds::Pointee<K>>;
  } else {
    return kIsKeyKind<K>;
  }
}

template <class K>
bool KeyText(const K& k, std::string& out) {
  if constexpr (kinds::kIsPointer<K>) {
    if (k == nullptr) return false;
    return KeyText(*k, out);
  } else if constexpr (kinds::kIsText<K>) {
    out.assign(kinds::TextOf(k));
    return true;
  } else if constexpr (std::is_unsigned_v<K>) {
    out = std::to_string(static_cast<uint64_t>(k));
    return true;
  } else {
    out = std::to_string(IntOf(k));
    return true;
  }
}

// Scalars of every kind; true when stored.
template <class V>
bool EncodeScalarKind(const NativeSink& s, const V& v) {
  if constexpr (std::is_same_v<V, bool>) {
    s.Bool(v);
  } else if constexpr (kIsIntKind<V>) {
    s.Int(IntOf(v));
  } else if constexpr (std::is_same_v<V, float>) {
    s.Float32(v);
  } else if constexpr (std::is_floating_point_v<V>) {
    s.Float64(static_cast<double>(v));
  } else if constexpr (kinds::kIsText<V>) {
    s.Text(kinds::TextOf(v));
  } else {
    return false;
  }
  return true;
}

// One map entry: scalars by kind, hooks, times, the rest as by SetKeyvalue.
template <class V>
void FillMapItem(const NativeSink& s, const V& v) {
  if (EncodeScalarKind(s, v)) return;
  if constexpr (kinds::EncodeHook<V>) {
    if (NodeRef n = s.Scalar(kInt)) v.EncodeToQvValue(n.get());
  } else if constexpr (std::is_same_v<V, corekit::Time>) {
    s.Time(v);
  } else if constexpr (kinds::IsPointerTo<V, corekit::Time>()) {
    if (v != nullptr) s.Time(*v);
  } else {
    Encode(s, v);
  }
}

template <class T>
void EncodeMap(const NativeSink& s, const T& m) {
  using K = typename T::key_type;
  if (m.empty()) {
    s.EmptyMap();
  } else if constexpr (!SupportedKey<K>()) {
    s.UnsupportedKeyMap();
  } else {
    NodeRef o = s.Container(kObject);
    std::string key;
    for (const auto& [k, v] : m) {
      if (KeyText(k, key)) FillMapItem(s.Member(o.get(), key), v);
    }
  }
}

template <class E>
void EncodeListElement(const NativeSink& s, const E& e) {
  if constexpr (kinds::kIsPointer<E>) {
    if (e == nullptr) {
      s.Scalar(kNull);
    } else {
      EncodeListElement(s, *e);
    }
  } else if constexpr (std::is_same_v<E, std::any>) {
    if (!e.has_value()) {
      s.Scalar(kNull);
    } else {
      s.Any(e);
    }
  } else {
    Encode(s, e);
  }
}

template <class T>
void EncodeList(const NativeSink& s, const T& list) {
  NodeRef a = s.Container(kArray);
  int64_t i = 0;
  for (const auto& e : list) EncodeListElement<kinds::Bare<decltype(e)>>(s.Element(a.get(), i++), e);
}

// One record field: scalars of every kind also when private; other kinds
// of public fields as by SetKeyvalue.
template <class F>
void FillRecordField(const NativeSink& s, const F& v, bool exported) {
  if constexpr (kinds::kIsPointer<F>) {
    if (v != nullptr) FillRecordField(s, *v, exported);
  } else if (!EncodeScalarKind(s, v) && exported) {
    Encode(s, v);
  }
}

template <class T>
void EncodeRecord(const NativeSink& s, const T& r) {
  NodeRef o = s.Container(kObject);
  ForEachField<T>([&](const auto& f) {
    FillRecordField(s.Member(o.get(), f.name), f.Of(r), f.exported);
    return false;
  });
}

template <class T>
void EncodeComposite(const NativeSink& s, const T& v) {
  if (s.TooDeep()) return;
  if constexpr (kinds::MapLike<T>) {
    EncodeMap(s, v);
  } else if constexpr (kinds::ListLike<T>) {
    EncodeList(s, v);
  } else if constexpr (HasFieldTable<T>) {
    EncodeRecord(s, v);
  }
  // Any other kind stores nothing.
}

template <class T>
void Encode(const NativeSink& s, const T& v) {
  if constexpr (std::is_same_v<T, std::any>) {
    s.Any(v);
  } else if constexpr (kIsDirect<T>) {
    EncodeDirect(s, v);
  } else if constexpr (kinds::EncodeHook<T>) {
    if (NodeRef n = s.HookTarget()) v.EncodeToQvValue(n.get());
  } else if constexpr (kinds::kIsPointer<T>) {
    if (v == nullptr) return;
    using P = kinds::Pointee<T>;
    if constexpr (kIsDirect<P> && !kinds::kIsText<P>) {
      EncodeDirect(s, *v);
    } else if constexpr (kinds::EncodeHook<P>) {
      if (NodeRef n = s.HookTarget()) v->EncodeToQvValue(n.get());
    } else {
      EncodeComposite(s, *v);
    }
  } else {
    EncodeComposite(s, v);
  }
}

}  // namespace native

// Makes values of T held in std::any convert as T does.
template <class T>
void RegisterNativeType() {
  RegisterAnyEncoder(typeid(T),
                     [](const NativeSink& s, const std::any& v) { native::Encode(s, *std::any_cast<T>(&v)); });
}

// The value into the node itself; a shared constant stays as it is.
template <class T>
void SetValue(QvValue* node, const T& v) {
  if (node == nullptr || node->ReadOnly()) return;
  native::Encode(NativeSink::Self(node), v);
}

// The value as the member key of node; new nodes from arena, or counted.
template <class T>
void SetKeyvalue(QvValue* node, std::string_view key, const T& v, class ValueCache* arena) {
  if (node != nullptr) native::Encode(NativeSink::Key(node, key, arena), v);
}

// The value as element i of node (past the end or negative: appended).
template <class T>
void SetIndexvalue(QvValue* node, int64_t i, const T& v, class ValueCache* arena) {
  if (node != nullptr) native::Encode(NativeSink::Index(node, i, arena), v);
}

}  // namespace qvsvalue
