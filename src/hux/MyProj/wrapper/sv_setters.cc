// Setters and structure edits. New nodes come from the arena of the node
// they are added to when it is an arena root, else they are counted.
#include "corekit/any_convert.h"
#include "corekit/catch_panic.h"
#include "corekit/time_text.h"
#include "hux/MyProj/wrapper/super_value.h"
#include "hux/MyProj/wrapper/sv_internal.h"
#include "qvsvalue/json_reader.h"

namespace wrapper {

using qvsvalue::QvValue;

namespace {

// The fold tries the types in order and || stops at the first match; the comma operator stores
// through out and then yields true. When no type matches, *out stays as it was. any_cast wants the
// exact type, so each width has to be listed.
template <class... T>
bool AnyIntOf(const std::any& v, int64_t* out) {
  return ((std::any_cast<T>(&v) != nullptr ? (*out = static_cast<int64_t>(*std::any_cast<T>(&v)), true) : false) ||
          ...);
}

}  // namespace

// Unsigned values above the int64_t maximum wrap: the uint64_t maximum arrives as -1. long long
// stands beside int64_t because the two are distinct types where int64_t is long. bool and enums
// do not match.
bool AnyInt(const std::any& v, int64_t* out) {
  return AnyIntOf<int64_t, uint64_t, int32_t, uint32_t, int16_t, uint16_t, int8_t, uint8_t, long long,
                  unsigned long long>(v, out);
}

// The view points at characters owned by v or by whatever v refers to, so it must not outlive
// them. A null const char* counts as no text and gives false.
bool AnyText(const std::any& v, std::string_view* out) {
  if (const auto* s = std::any_cast<std::string>(&v)) {
    *out = *s;
  } else if (const auto* sv = std::any_cast<std::string_view>(&v)) {
    *out = *sv;
  } else if (const auto* c = std::any_cast<const char*>(&v); c != nullptr && *c != nullptr) {
    *out = *c;
  } else {
    return false;
  }
  return true;
}

void SuperValue::SetKeyString(std::string_view key, std::string_view v) {
  if (QvValue* n = Val()) n->SetKeyString(key, v);
}
void SuperValue::SetKeyInt(std::string_view key, int64_t v) {
  if (QvValue* n = Val()) n->SetKeyInt(key, v);
}
void SuperValue::SetKeyDouble(std::string_view key, double v) {
  if (QvValue* n = Val()) n->SetKeyDouble(key, v);
}
void SuperValue::SetKeyBool(std::string_view key, bool v) {
  if (QvValue* n = Val()) n->SetKeyBool(key, v);
}

// The holder returned by Linkable lasts until the end of the full expression, so the raw pointer
// stays valid throughout SetKeyValue.
void SuperValue::SetKeyHandle(std::string_view key, const SuperValue& h) {
  // A handle without a node links nothing.
  if (h.Val() != nullptr) Val()->SetKeyValue(key, Linkable(h, h.Val()).get());
}

// An empty any returns at once and leaves an existing member as it is, whereas SetIndexAny stores
// "" for it.
void SuperValue::SetKeyAny(std::string_view key, const std::any& v) {
  if (!v.has_value()) return;
  int64_t i;
  std::string_view text;
  if (AnyInt(v, &i)) {
    SetKeyInt(key, i);
  } else if (const auto* f = std::any_cast<float>(&v)) {
    // Widened to double: 0.1f is stored as 0.10000000149011612.
    SetKeyDouble(key, *f);
  } else if (const auto* d = std::any_cast<double>(&v)) {
    SetKeyDouble(key, *d);
  } else if (AnyText(v, &text)) {
    SetKeyString(key, text);
  } else if (const auto* b = std::any_cast<bool>(&v)) {
    SetKeyBool(key, *b);
  } else if (const auto* t = std::any_cast<corekit::Time>(&v)) {
    // Whole seconds only: 100 s plus 999999999 ns is stored as 100.
    SetKeyInt(key, t->Unix());
  } else if (const auto* h = std::any_cast<SuperValue>(&v)) {
    SetKeyHandle(key, *h);
  } else {
    // Types without a branch above, such as vectors and enums, end here.
    qvsvalue::SetKeyvalue(Val(), key, v, Val()->ValueCache());
  }
}

SuperValue& SuperValue::SetKeyValues(const corekit::Args& kvs) {
  // Checked before the loop, so an odd count throws with nothing written.
  if (kvs.size() % 2 != 0) throw corekit::Panic("kv Pairs 长度必须是双数");
  for (size_t i = 0; i + 1 < kvs.size(); i += 2) {
    // A pair whose key is not a std::string is skipped. Pairs are written in order, so "k", 1,
    // "k", 2 leaves k at 2.
    if (const auto* key = std::any_cast<std::string>(&kvs[i])) SetKeyValue(*key, kvs[i + 1]);
  }
  return *this;
}

namespace {

// Equal values of one canonical type; other types never compare equal.
bool SameValue(const std::any& a, const std::any& b) {
  // An int 5 is not the same as a stored int64_t 5, since the types differ.
  if (a.type() != b.type()) return false;
  if (!a.has_value()) return true;
  if (const auto* x = std::any_cast<int64_t>(&a)) return *x == *std::any_cast<int64_t>(&b);
  if (const auto* x = std::any_cast<double>(&a)) return *x == *std::any_cast<double>(&b);
  if (const auto* x = std::any_cast<bool>(&a)) return *x == *std::any_cast<bool>(&b);
  if (const auto* x = std::any_cast<std::string>(&a)) return *x == *std::any_cast<std::string>(&b);
  if (const auto* x = std::any_cast<corekit::Time>(&a)) return *x == *std::any_cast<corekit::Time>(&b);
  if (const auto* x = std::any_cast<corekit::Bytes>(&a)) return *x == *std::any_cast<corekit::Bytes>(&b);
  return false;
}

}  // namespace

// False means that the member already held an equal value and was not written again.
bool SuperValue::CheckSetAny(std::string_view key, const std::any& v) {
  if (SameValue(VarByName(key), v)) return false;
  SetKeyAny(key, v);
  return true;
}

// A missing key counts as 0 and numeric text is read as a number: "40" plus 2 stores the integer
// 42.
void SuperValue::IncIntValue(std::string_view key, int64_t inc) { SetKeyInt(key, AsInt64(key, 0) + inc); }

// A missing key reads as ZeroTime and ends up as a member with empty text.
void SuperValue::ChangeValueAsDateTimeString(std::string_view key) {
  SetKeyString(key, corekit::DateTimeString2(AsDateTime(key, corekit::ZeroTime)));
}

// ForceNode makes what the path lacks: "a.b" on {"a":5} turns a into an object. An empty NodeRef
// skips the write.
void SuperValue::SetString(std::string_view path, std::string_view v) {
  if (qvsvalue::NodeRef n = ForceNode(path, qvsvalue::kObject)) n->SetString(v);
}
void SuperValue::SetInt(std::string_view path, int64_t v) {
  if (qvsvalue::NodeRef n = ForceNode(path, qvsvalue::kObject)) n->SetInt(v);
}
void SuperValue::SetDouble(std::string_view path, double v) {
  if (qvsvalue::NodeRef n = ForceNode(path, qvsvalue::kObject)) n->SetDouble(v);
}
void SuperValue::SetFloat(std::string_view path, float v) {
  if (qvsvalue::NodeRef n = ForceNode(path, qvsvalue::kObject)) n->SetFloat(v);
}

void SuperValue::SetKeyRecord(std::string_view path, const SuperValue& h) {
  // Has to come before ForceNode, which would otherwise leave a new node at path with nothing to
  // copy into it.
  if (h.Val() == nullptr) return;
  qvsvalue::NodeRef n = ForceNode(path, qvsvalue::kObject);
  if (n) n->CopyFrom(h.Val(), Val()->ValueCache());
}

void SuperValue::SetIndexHandle(int64_t i, const SuperValue& h) {
  if (h.Val() != nullptr) Val()->SetIndexValue(i, Linkable(h, h.Val()).get());
}

// An element keeps its type more closely than a member does: float stays float and Time stays a
// date-time, where SetKeyAny widens the one and stores seconds for the other.
void SuperValue::SetIndexAny(int64_t i, const std::any& v) {
  QvValue* n = Val();
  int64_t iv;
  std::string_view text;
  if (!v.has_value()) {
    // Writes a value so that the position exists and later elements keep their index.
    n->SetIndexString(i, "");
  } else if (AnyInt(v, &iv)) {
    n->SetIndexInt(i, iv);
  } else if (const auto* f = std::any_cast<float>(&v)) {
    n->SetIndexFloat(i, *f);
  } else if (const auto* d = std::any_cast<double>(&v)) {
    n->SetIndexDouble(i, *d);
  } else if (AnyText(v, &text)) {
    n->SetIndexString(i, text);
  } else if (const auto* t = std::any_cast<corekit::Time>(&v)) {
    n->SetIndexTime(i, *t);
  } else if (const auto* b = std::any_cast<bool>(&v)) {
    n->SetIndexBool(i, *b);
  } else if (const auto* h = std::any_cast<SuperValue>(&v)) {
    SetIndexHandle(i, *h);
  } else if (const auto* bytes = std::any_cast<std::vector<uint8_t>>(&v)) {
    n->SetIndexString(i, qvsvalue::kinds::BytesOf(*bytes));
  } else {
    // A type without a text form ends as "": a std::vector<int> gives an empty string element.
    n->SetIndexString(i, corekit::GetStrValue(v, ""));
  }
}

// Appending turns a receiver that was an object into an array and drops its members. The returned
// handle is on the linked node, so filling it changes this tree.
SuperValue SuperValue::AppendObject() {
  QvValue* n = Val();
  if (n == nullptr) return SuperValue();
  return Child(n->Append(qvsvalue::kObject));
}

std::pair<SuperValue, corekit::Error> SuperValue::AppendObjectFromByteEx(std::string_view json) {
  QvValue* n = Val();
  if (n == nullptr) return {SuperValue(), corekit::Error()};
  // Counted nodes, so that the receiving tree owns what it links.
  auto [root, err] = qvsvalue::NewValueFromJson(json, false, false);
  // Returned before the tree is touched, so broken JSON leaves it unchanged.
  if (err) return {SuperValue(), err};
  // Index -1 appends. The link is made while root still holds the node; the move below then passes
  // root on to the returned handle.
  n->SetIndexValue(-1, root.get());
  return {Child(std::move(root)), corekit::Error()};
}

corekit::Error SuperValue::AppendObjectFromByte(std::string_view json) { return AppendObjectFromByteEx(json).second; }

void SuperValue::RemoveKey(std::string_view key) {
  if (QvValue* n = Val()) n->RemoveKey(key);
}

void SuperValue::RemoveIndex(int64_t i) {
  if (QvValue* n = Val()) n->RemoveIndex(i);
}

// Maps and lists go to the From overloads, while text and integers replace the value of the node
// itself. Other types, bool and double among them, match no branch and change nothing.
void SuperValue::FromAny(const std::any& v) {
  int64_t i;
  std::string_view text;
  if (const auto* m = std::any_cast<qvsvalue::VarMap>(&v)) {
    From(*m);
  } else if (const auto* um = std::any_cast<std::unordered_map<std::string, std::any>>(&v)) {
    From(*um);
  } else if (const auto* l = std::any_cast<std::vector<std::any>>(&v)) {
    From(*l);
  } else if (const auto* sm = std::any_cast<corekit::StrMap>(&v)) {
    From(*sm);
  } else if (const auto* tm = std::any_cast<std::map<std::string, std::string>>(&v)) {
    From(*tm);
  } else if (AnyText(v, &text)) {
    Val()->SetString(text);
  } else if (AnyInt(v, &i)) {
    Val()->SetInt(i);
  }
}

}  // namespace wrapper
