// SuperValue: the handle through which plugins read their configuration
// and build their replies. A handle stands for one node of a value tree;
// copies of a SuperValue are the same handle, and every lookup returns a
// new handle over a node of the same tree, never a copy. A default
// SuperValue is no handle ("none"); a handle may also hold no node (after
// Clear, or a position lookup that found nothing), where getters give
// their defaults and setters do nothing.
//
// Ownership: trees of single nodes live while a handle or a parent holds
// them. A pooled tree (the constructors with pooled = true) sits in an
// arena from the process-wide pool; Clear on the handle over its root
// empties it, and the arena goes back to the pool once no handle over the
// tree is left (also when Clear is never called). So that no other tree
// is left pointing into a reused arena, the setters that link a node
// (SetKeyValue and SetIndexValue with a handle, CopyFromRef,
// CopyFromByFields) link a copy of it when it sits in a pooled tree other
// than the receiver's: such a copy is not shared with its source.
//
// Threads: a tree and its handles are used by one thread at a time (even
// getters decode raw strings in place). The live-handle count may be read
// from any thread.
#pragma once

#include <any>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "corekit/args.h"
#include "corekit/error.h"
#include "corekit/strmap.h"
#include "corekit/time.h"
#include "qvsvalue/native_to_node.h"
#include "qvsvalue/qv_value.h"

namespace wrapper {

using MergeOp = qvsvalue::MergeOp;

class SuperValue;

// One visited member of SortAndRange.
struct SKV;

class SuperValue {
 public:
  SuperValue() = default;

  // Not none (it may still hold no node).
  explicit operator bool() const { return h_ != nullptr; }
  // The node, or null.
  qvsvalue::QvValue* Val() const;
  bool UseCache() const;
  // Same handle.
  friend bool operator==(const SuperValue& a, const SuperValue& b) { return a.h_ == b.h_; }
  // Inside native values (lists, maps, records, values of any type) a
  // handle converts as a deep copy of its node.
  void EncodeToQvValue(qvsvalue::QvValue* target) const;

  // --- release ---
  // Empties the node and drops it; over a pooled root the tree is
  // released. Without a node it does nothing.
  void Clear();
  // Empties the node, keeping its kind.
  void Reset();

  // --- lookups: none when nothing is found ---
  SuperValue ValueByName(std::string_view key) const;
  SuperValue Find(std::string_view key) const { return ValueByName(key); }
  SuperValue AsRecordByName(std::string_view key) const { return ValueByName(key); }
  // The path is cut at every "."; array steps take decimal indexes.
  SuperValue ValueByPath(std::string_view path) const;
  SuperValue FindByPath(std::string_view path) const { return ValueByPath(path); }
  SuperValue AsRecordByPath(std::string_view path) const { return ValueByPath(path); }
  // One key per step; keys may hold ".".
  SuperValue ValueByPathEx(const std::vector<std::string>& keys) const;
  qvsvalue::QvValue* innerFindByPath(std::string_view path) const;
  // Out of range: a handle that holds no node.
  SuperValue ValueByIndex(int64_t i) const;
  SuperValue AsRecord(int64_t i) const { return ValueByIndex(i); }
  bool Exists(std::string_view key) const;
  bool ExistsByPath(std::string_view path) const;
  std::string KeyNameByIndex(int64_t i) const;
  int64_t Length() const;
  int64_t Count() const { return Length(); }
  bool IsObject() const;
  bool IsArray() const;
  bool IsString() const;
  // Get or create; missing or scalar steps become objects, the last step
  // an object (an array for ForceArrayByPath) unless it already is one.
  SuperValue ForceByName(std::string_view key);
  SuperValue ForceByPath(std::string_view path);
  SuperValue ForceArrayByPath(std::string_view path);

  // --- getters by key (sv_getters.cc); the default stands for a missing node ---
  // Containers as indented JSON.
  std::string StringByName(std::string_view key, std::string_view def) const;
  std::string AsString(std::string_view key, std::string_view def) const { return StringByName(key, def); }
  // An empty result gives def too.
  std::string StringByNameEmpty(std::string_view key, std::string_view def) const;
  // Text read as decimal or 0x hexadecimal (def when it does not read);
  // other kinds as integers, 0 when they have none.
  int64_t AsInt64(std::string_view key, int64_t def) const;
  int64_t IntByName(std::string_view key, int64_t def) const { return AsInt64(key, def); }
  int64_t Int64ByName(std::string_view key, int64_t def) const { return AsInt64(key, def); }
  int8_t Int8ByName(std::string_view key, int8_t def) const;
  uint8_t Uint8ByName(std::string_view key, uint8_t def) const;
  // A plain nanosecond count: "10s" does not read.
  corekit::Duration DurationByName(std::string_view key, corekit::Duration def) const;
  // Text read as decimal only; def also for kinds without an integer.
  int64_t AsInt(std::string_view key, int64_t def) const;
  double AsFloat64(std::string_view key, double def) const;
  double Float64ByName(std::string_view key, double def) const { return AsFloat64(key, def); }
  double AsDouble(std::string_view key, double def) const { return AsFloat64(key, def); }
  float AsFloat32(std::string_view key, float def) const;
  float Float32ByName(std::string_view key, float def) const { return AsFloat32(key, def); }
  // Text as a truth word, other kinds by value (a positive number is true).
  bool AsBool(std::string_view key, bool def) const;
  // Every kind by its text read as a truth word (2 is false).
  bool BoolByName(std::string_view key, bool def) const;
  corekit::Time AsDateTime(std::string_view key, const corekit::Time& def) const;
  corekit::Time DateTimeByName(std::string_view key, const corekit::Time& def) const { return AsDateTime(key, def); }
  corekit::Time DateTimeByNameLocal(std::string_view key) const;
  std::any VarByName(std::string_view key) const;

  // --- getters by path ---
  // Containers as indented JSON without escapes, local date-times.
  std::string StringByPath(std::string_view path, std::string_view def) const;
  int64_t IntByPath(std::string_view path, int64_t def) const;
  int64_t Int64ByPath(std::string_view path, int64_t def) const;
  corekit::Duration DurationByPath(std::string_view path, corekit::Duration def) const;
  int8_t Int8ByPath(std::string_view path, int8_t def) const;
  double Float64ByPath(std::string_view path, double def) const;
  float Float32ByPath(std::string_view path, float def) const;
  // The text form read as a number; def for every node that does not read.
  float AsFloatByPath(std::string_view path, float def) const;
  bool BoolByPath(std::string_view path, bool def) const;
  corekit::Time DateTimeByPath(std::string_view path, const corekit::Time& def) const;
  std::any VarByPath(std::string_view path) const;

  // --- getters by position ---
  std::string AsStringByIndex(int64_t i, std::string_view def) const;
  int64_t AsIntByIndex(int64_t i, int64_t def) const;
  int64_t AsInt64ByIndex(int64_t i, int64_t def) const;
  bool AsBoolByIndex(int64_t i, bool def) const;
  float AsFloat32ByIndex(int64_t i, float def) const;
  double AsFloat64ByIndex(int64_t i, double def) const;
  corekit::Time AsDateTimeByIndex(int64_t i, const corekit::Time& def) const;
  std::any VarByIdx(int64_t i) const;

  // --- the handle's own node ---
  std::string String() const;
  std::string ToString() const { return String(); }
  int64_t Int() const;
  int64_t Int64() const { return Int(); }
  double Float64() const;
  double Double() const { return Float64(); }
  float Float32() const;
  bool Bool() const;
  corekit::Time DateTime() const;
  std::any Variant() const;
  std::any AsVar() const { return Variant(); }
  std::vector<std::string> AsStringList(bool skipEmpty) const;

  // --- existence callbacks: whether the callback ran ---
  bool CheckFunc(std::string_view path, const std::function<void(const std::any&)>& fn) const;
  bool CheckIntFunc(std::string_view path, const std::function<void(int64_t)>& fn) const;
  bool CheckExistsIntFunc(std::string_view path, const std::function<void(int64_t)>& fn) const {
    return CheckIntFunc(path, fn);
  }
  bool CheckExistsStrFunc(std::string_view path, const std::function<void(const std::string&)>& fn) const;
  // Only for a non-empty text.
  bool CheckStrFunc(std::string_view path, const std::function<void(const std::string&)>& fn) const;

  // --- setters by key (sv_setters.cc) ---
  void SetKeyString(std::string_view key, std::string_view v);
  void SetKeyInt(std::string_view key, int64_t v);
  void SetKeyDouble(std::string_view key, double v);
  // Links the shared true or false node.
  void SetKeyBool(std::string_view key, bool v);
  // Integers, floats (widened to 64 bits), texts and flags by kind; a time
  // as whole Unix seconds; a handle's node linked; no value stores
  // nothing; anything else converted as a native value.
  template <class T>
  SuperValue& SetKeyValue(std::string_view key, const T& v);
  // key, value, key, value, ...: an odd count throws; non-text keys are
  // skipped.
  SuperValue& SetKeyValues(const corekit::Args& kvs);
  template <class... T>
    requires(sizeof...(T) != 1 || !(std::is_same_v<std::remove_cvref_t<T>, corekit::Args> && ...))
  SuperValue& SetKeyValues(T&&... kvs) {
    return SetKeyValues(corekit::MakeArgs(std::forward<T>(kvs)...));
  }
  template <class T>
  void CheckSetDefaultVal(std::string_view key, const T& v) {
    if (!Exists(key)) SetKeyValue(key, v);
  }
  // false, changing nothing, when the member already holds an equal value
  // of the same type.
  template <class T>
  bool CheckSetValue(std::string_view key, const T& v);
  void IncIntValue(std::string_view key, int64_t inc);
  void ChangeValueAsDateTimeString(std::string_view key);

  // --- setters by path: missing steps are created ---
  void SetString(std::string_view path, std::string_view v);
  void SetInt(std::string_view path, int64_t v);
  void SetInt64(std::string_view path, int64_t v) { SetInt(path, v); }
  void SetDouble(std::string_view path, double v);
  void SetFloat(std::string_view path, float v);
  template <class T>
  void SetPathValue(std::string_view path, const T& v) {
    qvsvalue::NodeRef n = ForceNode(path, qvsvalue::kObject);
    if (n) qvsvalue::SetValue(n.get(), v);
  }
  // A deep copy of the handle's node.
  void SetKeyRecord(std::string_view path, const SuperValue& h);

  // --- setters by index: past the end or negative appends ---
  template <class T>
  SuperValue& SetIndexValue(int64_t i, const T& v);
  template <class T>
  SuperValue& ArrayAppendValue(const T& v) {
    return SetIndexValue(-1, v);
  }
  SuperValue AppendObject();
  corekit::Error AppendObjectFromByte(std::string_view json);
  std::pair<SuperValue, corekit::Error> AppendObjectFromByteEx(std::string_view json);
  void RemoveKey(std::string_view key);
  void RemoveIndex(int64_t i);
  // Maps, lists of values, text maps, records: member by member; text and
  // integers into the node itself; other kinds change nothing.
  template <class T>
  void From(const T& v);

  // --- copies (sv_copy.cc) ---
  // Elements of an array source replace the receiver's content; members
  // of an object source are set under their keys. Deep copies, owned by
  // the receiver's tree. Returns the source's count.
  int64_t CopyFromCache(const SuperValue& src, bool pooled);
  int64_t CopyFrom(const SuperValue& src) { return CopyFromCache(src, true); }
  // Copies the members whose keys the receiver lacks; returns how many.
  int64_t CopyFromIfNotExists(const SuperValue& src);
  // Links the source's members, shared.
  int64_t CopyFromRef(const SuperValue& src);
  int64_t CopyFromStrMap(const corekit::StrMap& m);
  // URL-form items as string members; returns how many were set.
  int64_t CopyFromURLString(std::string_view text);
  // Members as texts (containers as indented JSON); returns 0.
  int64_t Write2StrMap(corekit::StrMap& m) const;
  // The node takes the parsed value; on an error it keeps its content.
  corekit::Error JsonParserFromByte(std::string_view json);
  corekit::Error JsonParserFromByte2(std::string_view json, bool, bool);
  corekit::Error JsonParserFromFile(const std::string& path);
  // (key path joined by "/", receiver's member, source's member).
  using MergeFunc = std::function<MergeOp(std::string_view path, const SuperValue& dst, const SuperValue& src)>;
  void MergeWith(const SuperValue& src, const MergeFunc& fn);
  // Objects merge, everything else is replaced.
  void Merge(const SuperValue& src);
  SuperValue CloneCache(bool pooled) const;
  SuperValue Clone() const { return CloneCache(true); }

  // --- iteration and field lists (sv_range.cc); array elements have empty keys ---
  using RangeFunc = std::function<bool(std::string_view key, const SuperValue& v)>;
  using LessFunc = std::function<bool(std::string_view ka, const SuperValue& a, std::string_view kb,
                                      const SuperValue& b)>;
  using TextFunc = std::function<bool(std::string_view key, const std::string& v)>;
  // Returns the number of true answers.
  int64_t Range(const RangeFunc& fn) const;
  void SortAndRange(const RangeFunc& filter, const LessFunc& less, const RangeFunc& visitor) const;
  // Members whose key followed by ";" occurs in the list text, in member
  // order; returns the number of calls.
  int64_t RangeFields(std::string_view fields, const RangeFunc& fn) const;
  int64_t RangeFieldsStrV(std::string_view fields, const TextFunc& fn) const;
  bool IfAllFieldsIsEmpty(std::string_view fields) const;
  bool IfOneOfFieldsIsEmpty(std::string_view fields) const;
  // dst=src items: the source's member nodes linked under dst.
  int64_t CopyFromByFields(const SuperValue& src, std::string_view fields);
  // old=new items.
  int64_t RenameByFields(std::string_view fields);
  // Names cut at "," and ";"; returns the number of names.
  int64_t RemoveFields(std::string_view fields);
  // The first child whose node at the path equals the value.
  SuperValue FindByChild(std::string_view path, const std::any& value) const;

  // --- JSON text, files, CSV (sv_json.cc) ---
  // compact: non-ASCII as \u escapes; else indented with UTF-8 kept.
  std::string AsJSONBytes(bool compact) const;
  std::string AsJSONString(bool compact) const { return AsJSONBytes(compact); }
  // Empty without a node.
  std::string AsJSONBytesEx(bool escape, bool indent) const;
  std::string AsJSONStringEx(bool escape, bool indent) const { return AsJSONBytesEx(escape, indent); }
  corekit::Error SaveFile(const std::string& path, bool indent) const;
  corekit::Error SaveFile2(const std::string& path, bool indent, bool escape) const;
  // Header of the first record's keys, then one line per record; nothing
  // is quoted.
  std::string ArrayAsCsv(std::string_view sep) const;

 private:
  struct Handle;
  friend SuperValue NewSVObjectCache(bool pooled);
  friend SuperValue NewSVArrayCache(bool pooled);
  friend SuperValue NewSVFromVal(qvsvalue::QvValue* node);
  friend std::pair<SuperValue, corekit::Error> NewSVFromBufCache(std::string_view json, bool pooled);

  // A handle over a new tree; pooled roots get their release.
  static SuperValue Make(qvsvalue::NodeRef node, bool useCache);
  // A handle over a node of this handle's tree.
  SuperValue Child(qvsvalue::NodeRef node) const;
  // What this tree may link of node, a node of src's tree: the node, or a
  // copy made for this tree when src's tree is another pooled one.
  qvsvalue::NodeRef Linkable(const SuperValue& src, qvsvalue::QvValue* node) const;
  qvsvalue::NodeRef ForceNode(std::string_view path, qvsvalue::ValueType kind);
  void SetKeyAny(std::string_view key, const std::any& v);
  void SetKeyHandle(std::string_view key, const SuperValue& h);
  void SetIndexAny(int64_t i, const std::any& v);
  void SetIndexHandle(int64_t i, const SuperValue& h);
  bool CheckSetAny(std::string_view key, const std::any& v);
  void FromAny(const std::any& v);
  template <class T>
  void FromEntry(std::string_view key, const T& v, bool exported);

  std::shared_ptr<Handle> h_;
};

struct SKV {
  std::string Key;
  SuperValue Val;
};

// --- constructors (super_value.cc) ---
SuperValue NewSVObjectCache(bool pooled);
SuperValue NewSVArrayCache(bool pooled);
inline SuperValue NewSVObject() { return NewSVObjectCache(false); }
inline SuperValue NewSVArray() { return NewSVArrayCache(false); }
// A handle over the node, shared.
SuperValue NewSVFromVal(qvsvalue::QvValue* node);
// Strings are copied out of the input; the reader's positioned error.
std::pair<SuperValue, corekit::Error> NewSVFromBufCache(std::string_view json, bool pooled);
inline std::pair<SuperValue, corekit::Error> NewSVFromBuf(std::string_view json) {
  return NewSVFromBufCache(json, false);
}
// An empty object when the text does not parse.
SuperValue NewSVObjectFromBufIfErrThenNewCache(std::string_view json, bool pooled);
std::pair<SuperValue, corekit::Error> NewSVFromFileCache(const std::string& path, bool pooled);
inline std::pair<SuperValue, corekit::Error> NewSVFromFile(const std::string& path) {
  return NewSVFromFileCache(path, false);
}
// Text or bytes: parsed; a handle: cloned when pooled, else itself; a
// node: cloned when pooled, else shared; anything else the error
// "未知的数据:%+v".
std::pair<SuperValue, corekit::Error> NewSVFrom(const std::any& v, bool pooled);
SuperValue CloneFrom(const SuperValue& h);

SuperValue GetValueByName(const SuperValue& h, std::string_view key);
// "objalive-cnt:%d" with the number of live handles.
std::string GetSuperValueStatus();
int32_t LiveHandleCount();
// The first argument when it is a handle.
SuperValue GetSVFromArgs(const corekit::Args& args);

// An object's members, or a text node's URL-form text, into the map.
void SV2StrMap(corekit::StrMap& m, const SuperValue& h);
// Whether the node equals the value by the value's type.
bool qvvalueEqV(qvsvalue::QvValue* node, const std::any& v);
// By the texts of both: -1, 0 or 1; none sorts first.
int Compare(const SuperValue& a, const SuperValue& b);

// JSON text of a bare node; empty for null.
std::string qvvalueAsJsonBytes(const qvsvalue::QvValue* node, bool escape, bool indent);
// Writes the JSON to a temporary file beside path and renames it into
// place, so a failed write never leaves a partial file.
corekit::Error Value2File(const qvsvalue::QvValue* node, const std::string& path, bool bom, bool escape,
                          bool indent);

// --- templates ---

template <class T>
SuperValue& SuperValue::SetKeyValue(std::string_view key, const T& v) {
  namespace kinds = qvsvalue::kinds;
  using D = kinds::Bare<T>;
  qvsvalue::QvValue* n = Val();
  if (n == nullptr) return *this;
  if constexpr (std::is_same_v<D, std::any>) {
    SetKeyAny(key, v);
  } else if constexpr (std::is_same_v<D, std::nullptr_t>) {
    // no value: nothing
  } else if constexpr (std::is_same_v<D, bool>) {
    SetKeyBool(key, v);
  } else if constexpr (std::is_integral_v<D> || std::is_enum_v<D>) {
    SetKeyInt(key, qvsvalue::native::IntOf(v));
  } else if constexpr (std::is_floating_point_v<D>) {
    SetKeyDouble(key, static_cast<double>(v));
  } else if constexpr (kinds::kIsText<D>) {
    SetKeyString(key, kinds::TextOf(v));
  } else if constexpr (std::is_same_v<D, corekit::Time>) {
    SetKeyInt(key, v.Unix());
  } else if constexpr (std::is_same_v<D, SuperValue>) {
    SetKeyHandle(key, v);
  } else {
    qvsvalue::SetKeyvalue(n, key, v, n->ValueCache());
  }
  return *this;
}

template <class T>
bool SuperValue::CheckSetValue(std::string_view key, const T& v) {
  if constexpr (qvsvalue::kinds::kIsText<T> && !std::is_same_v<T, std::string>) {
    return CheckSetAny(key, std::string(v));
  } else {
    return CheckSetAny(key, std::any(v));
  }
}

template <class T>
SuperValue& SuperValue::SetIndexValue(int64_t i, const T& v) {
  namespace kinds = qvsvalue::kinds;
  using D = kinds::Bare<T>;
  qvsvalue::QvValue* n = Val();
  if (n == nullptr) return *this;
  if constexpr (std::is_same_v<D, std::any>) {
    SetIndexAny(i, v);
  } else if constexpr (std::is_same_v<D, bool>) {
    n->SetIndexBool(i, v);
  } else if constexpr (std::is_integral_v<D>) {
    n->SetIndexInt(i, static_cast<int64_t>(v));
  } else if constexpr (std::is_same_v<D, float>) {
    n->SetIndexFloat(i, v);
  } else if constexpr (std::is_floating_point_v<D>) {
    n->SetIndexDouble(i, static_cast<double>(v));
  } else if constexpr (kinds::kIsText<D>) {
    n->SetIndexString(i, kinds::TextOf(v));
  } else if constexpr (std::is_same_v<D, corekit::Time>) {
    n->SetIndexTime(i, v);
  } else if constexpr (std::is_same_v<D, SuperValue>) {
    SetIndexHandle(i, v);
  } else if constexpr (kinds::kIsByteList<D>) {
    n->SetIndexString(i, kinds::BytesOf(v));
  } else {
    n->SetIndexString(i, "");  // no value and kinds without a text
  }
  return *this;
}

template <class T>
void SuperValue::FromEntry(std::string_view key, const T& v, bool exported) {
  namespace kinds = qvsvalue::kinds;
  qvsvalue::QvValue* n = Val();
  if constexpr (kinds::kIsPointer<T>) {
    if (v != nullptr) FromEntry(key, *v, exported);
  } else if constexpr (std::is_same_v<T, bool>) {
    n->SetKeyBool(key, v);
  } else if constexpr (std::is_integral_v<T> || std::is_enum_v<T>) {
    n->SetKeyInt(key, qvsvalue::native::IntOf(v));
  } else if constexpr (std::is_same_v<T, float>) {
    n->SetKeyFloat(key, v);
  } else if constexpr (std::is_floating_point_v<T>) {
    n->SetKeyDouble(key, static_cast<double>(v));
  } else if constexpr (kinds::kIsText<T>) {
    n->SetKeyString(key, kinds::TextOf(v));
  } else if (exported) {
    qvsvalue::SetKeyvalue(n, key, v, n->ValueCache());
  }
}

template <class T>
void SuperValue::From(const T& v) {
  namespace kinds = qvsvalue::kinds;
  using D = kinds::Bare<T>;
  qvsvalue::QvValue* n = Val();
  if (n == nullptr) return;
  if constexpr (std::is_same_v<D, std::any>) {
    FromAny(v);
  } else if constexpr (std::is_same_v<D, qvsvalue::VarMap> ||
                       std::is_same_v<D, std::unordered_map<std::string, std::any>> ||
                       std::is_same_v<D, corekit::StrMap>) {
    for (const auto& [k, e] : v) qvsvalue::SetKeyvalue(n, k, e, n->ValueCache());
  } else if constexpr (std::is_same_v<D, std::vector<std::any>>) {
    for (size_t i = 0; i < v.size(); i++) qvsvalue::SetIndexvalue(n, static_cast<int64_t>(i), v[i], n->ValueCache());
  } else if constexpr (kinds::kIsText<D>) {
    n->SetString(kinds::TextOf(v));
  } else if constexpr (kinds::kIsPointer<D>) {
    if (v != nullptr) From(*v);
  } else if constexpr (std::is_integral_v<D> && !std::is_same_v<D, bool>) {
    n->SetInt(static_cast<int64_t>(v));
  } else if constexpr (std::is_enum_v<D>) {
    n->SetInt(qvsvalue::native::IntOf(v));
  } else if constexpr (kinds::MapLike<D>) {
    if constexpr (kinds::kIsText<typename D::key_type>) {
      for (const auto& [k, e] : v) FromEntry(kinds::TextOf(k), e, true);
    }
  } else if constexpr (qvsvalue::HasFieldTable<D>) {
    qvsvalue::ForEachField<D>([&](const auto& f) {
      FromEntry(f.name, f.Of(v), f.exported);
      return false;
    });
  }
  // Any other kind changes nothing.
}

}  // namespace wrapper
