// Walks over members and elements, field lists, search and comparison.
// Elements of arrays have the empty key throughout.
#include <algorithm>

#include "corekit/text_split.h"
#include "corekit/text_trim.h"
#include "corekit/time_text.h"
#include "hux/MyProj/wrapper/key_record.h"
#include "hux/MyProj/wrapper/super_value.h"
#include "hux/MyProj/wrapper/sv_internal.h"
#include "hux/goutils/utils/text_list.h"

namespace wrapper {

using qvsvalue::NodeRef;
using qvsvalue::QvValue;

// Returns the index at which fn said false, or the number of steps in a full walk; a handle
// without a node gives 0.
int64_t SuperValue::Range(const RangeFunc& fn) const {
  QvValue* n = Val();
  if (n == nullptr) return 0;
  // The count is read again before every call: the callback may edit.
  int64_t i = 0;
  for (; i < n->Count(); i++) {
    // The key is copied because the callback may remove the member that owns its text.
    const std::string key(n->KeyNameByIndex(i));
    if (!fn(key, ValueByIndex(i))) return i;
  }
  return i;
}

// Keys and handles are collected first, so sorting leaves the container's own order alone and the
// visitor may edit the container without disturbing the walk.
void SuperValue::SortAndRange(const RangeFunc& filter, const LessFunc& less, const RangeFunc& visitor) const {
  std::vector<SKV> kept;
  Range([&](std::string_view key, const SuperValue& v) {
    if (!filter || filter(key, v)) kept.push_back({std::string(key), v});
    return true;
  });
  if (less) {
    // std::sort needs a strict ordering, with less false for equal items, and may swap items that
    // compare equal.
    std::sort(kept.begin(), kept.end(), [&](const SKV& a, const SKV& b) { return less(a.Key, a.Val, b.Key, b.Val); });
  }
  if (!visitor) return;
  for (const SKV& kv : kept) {
    if (!visitor(kv.Key, kv.Val)) return;
  }
}

namespace {

// Members whose key followed by ";" occurs anywhere in the list: a plain
// text search, so "a" is taken for "ba;c" too.
template <class F>
int64_t WalkFields(QvValue* n, std::string_view fields, F&& fn) {
  // An empty list ends here, which also keeps back() from being called on an empty string.
  if (n == nullptr || fields.empty()) return 0;
  std::string list(fields);
  // The closing ";" lets the last name match: "id;name" becomes "id;name;".
  if (list.back() != ';') list += ';';
  int64_t calls = 0;
  for (int64_t i = 0; i < n->Count(); i++) {
    // An array element has the empty key, so its search text is just ";", which occurs in every
    // list.
    const std::string key = std::string(n->KeyNameByIndex(i)) + ";";
    if (list.find(key) == std::string::npos) continue;
    // Counted before the call, so the call that stops the walk is included.
    calls++;
    if (!fn(std::string_view(key).substr(0, key.size() - 1), i)) break;
  }
  return calls;
}

// Calls fn(item) for each piece of the text cut at ";".
template <class F>
void ForEachItem(std::string_view text, F&& fn) {
  // "a;b;" gives three pieces, the last one empty, and an empty text gives one empty piece.
  // IfOneOfFieldsIsEmpty relies on this count.
  size_t start = 0;
  for (;;) {
    const size_t semi = text.find(';', start);
    fn(text.substr(start, semi == std::string_view::npos ? semi : semi - start));
    if (semi == std::string_view::npos) return;
    start = semi + 1;
  }
}

// The names of a field list, told to the watcher as asked.
void AskFields(const SuperValue& h, std::string_view fields) {
  // Names are reported as the list spells them, whether or not such a member exists.
  KeyRecord* r = WatcherOf(h.Val());
  if (r == nullptr) return;
  ForEachItem(fields, [&](std::string_view name) {
    if (!name.empty()) r->Asked(name, "value", "");
  });
}

}  // namespace

int64_t SuperValue::RangeFields(std::string_view fields, const RangeFunc& fn) const {
  AskFields(*this, fields);
  return WalkFields(Val(), fields, [&](std::string_view key, int64_t i) { return fn(key, ValueByIndex(i)); });
}

int64_t SuperValue::RangeFieldsStrV(std::string_view fields, const TextFunc& fn) const {
  AskFields(*this, fields);
  QvValue* n = Val();
  return WalkFields(n, fields,
                    [&](std::string_view key, int64_t i) { return fn(key, n->ValueByIndex(i)->StringDef("")); });
}

// Stops at the first member with text. If no member matches the list, the answer is true.
bool SuperValue::IfAllFieldsIsEmpty(std::string_view fields) const {
  bool filled = false;
  RangeFieldsStrV(fields, [&](std::string_view, const std::string& v) {
    filled = !v.empty();
    return !filled;
  });
  return !filled;
}

// Missing members count as empty: they leave taken below items. For "a;b" on an object with just a
// filled, taken is 1 and items 2, so the result is true.
bool SuperValue::IfOneOfFieldsIsEmpty(std::string_view fields) const {
  int64_t items = 0;
  ForEachItem(fields, [&](std::string_view) { items++; });
  int64_t taken = 0;
  bool empty = false;
  RangeFieldsStrV(fields, [&](std::string_view, const std::string& v) {
    taken++;
    empty = v.empty();
    return !empty;
  });
  return empty || taken < items;
}

// Each item reads "target=source", or one name for both. Items without a target name or whose
// source is absent are skipped and not counted.
int64_t SuperValue::CopyFromByFields(const SuperValue& src, std::string_view fields) {
  QvValue* d = Val();
  QvValue* s = src.Val();
  if (d == nullptr || s == nullptr) return 0;
  int64_t n = 0;
  ForEachItem(fields, [&](std::string_view item) {
    if (item.empty()) return;
    auto [dstPart, srcPart] = corekit::Split2Str(item, "=");
    const std::string dst = corekit::Trim(dstPart);
    if (dst.empty()) return;
    QvValue* member = s->ValueByName(srcPart.empty() ? dst : srcPart);
    if (member == nullptr) return;
    // The member is linked, not copied, so later changes made through src show up here too. The
    // temporary from Linkable lives until the end of this statement and holds the node during the
    // call.
    d->SetKeyValue(dst, Linkable(src, member).get());
    n++;
  });
  return n;
}

int64_t SuperValue::RenameByFields(std::string_view fields) {
  QvValue* d = Val();
  if (d == nullptr) return 0;
  int64_t n = 0;
  ForEachItem(fields, [&](std::string_view item) {
    if (item.empty()) return;
    auto [oldPart, newKey] = corekit::Split2Str(item, "=");
    const std::string oldKey = corekit::Trim(oldPart);
    QvValue* member = oldKey.empty() ? nullptr : d->ValueByName(oldKey);
    if (member == nullptr) return;
    // This reference keeps the member alive while its old key is removed.
    NodeRef keep(member);
    d->SetKeyValue(newKey, member);
    if (d->Type() == qvsvalue::kObject) d->RemoveKey(oldKey);
    n++;
  });
  return n;
}

// Names may be separated by "," or ";". The result counts the non-empty names in the list, not the
// members removed, so "a,b;;c" gives 3 even when b is absent.
int64_t SuperValue::RemoveFields(std::string_view fields) {
  QvValue* d = Val();
  if (d == nullptr || fields.empty()) return 0;
  int64_t n = 0;
  utils::RangeStringSep2(
      fields,
      [&](int64_t, std::string_view item) {
        if (item.empty()) return true;
        n++;
        if (d->Type() == qvsvalue::kObject) d->RemoveKey(item);
        return true;
      },
      U',', U';');
  return n;
}

// Returns the first child whose value at path equals value, or an empty handle. An any without a
// value finds the first child where the path leads nowhere.
SuperValue SuperValue::FindByChild(std::string_view path, const std::any& value) const {
  const std::vector<std::string_view> keys = SplitPath(path);
  SuperValue found;
  Range([&](std::string_view, const SuperValue& child) {
    if (!qvvalueEqV(child.Val()->ValueByPath(keys), value)) return true;
    found = child;
    return false;
  });
  return found;
}

namespace {

corekit::Time NodeDateTime(QvValue* n, const corekit::Time& def) {
  // Text without a zone of its own is read in def's zone, and def comes back when it cannot be
  // read.
  if (IsTextNode(n)) return corekit::TryStrToTime(n->StringDef(""), def.Location(), def);
  if (n->Type() == qvsvalue::kDateTime) return QvCommonLib::TDateTime(n->DateTimeDef(-1)).ToTime();
  return def;
}

}  // namespace

// The type held in v, not the kind of the node, decides how the node is read: the number 2 equals
// both an integer 2 and the text "2".
bool qvvalueEqV(QvValue* node, const std::any& v) {
  // A null node equals just an any without a value, so comparing it with 0 gives false.
  if (node == nullptr || !v.has_value()) return node == nullptr && !v.has_value();
  int64_t i;
  std::string_view text;
  if (AnyInt(v, &i)) return node->IntDef(0) == i;
  if (const auto* f = std::any_cast<float>(&v)) return node->FloatDef(0) == *f;
  if (const auto* d = std::any_cast<double>(&v)) return node->DoubleDef(0) == *d;
  if (AnyText(v, &text)) return node->StringDef("") == text;
  if (const auto* b = std::any_cast<bool>(&v)) return node->BoolDef(false) == *b;
  if (const auto* t = std::any_cast<corekit::Time>(&v)) return NodeDateTime(node, corekit::ZeroTime) == *t;
  // Handles are compared by their text, and one without a node counts as empty text.
  if (const auto* h = std::any_cast<SuperValue>(&v)) {
    return node->StringDef("") == (h->Val() ? h->Val()->StringDef("") : std::string());
  }
  return false;
}

// An empty handle sorts before any other. The rest compare as text, so member order matters and 10
// sorts before 9.
int Compare(const SuperValue& a, const SuperValue& b) {
  if (!a || !b) return !a && !b ? 0 : (!a ? -1 : 1);
  const int c = a.String().compare(b.String());
  // compare promises just the sign, so the result is reduced to -1, 0 or 1.
  return c == 0 ? 0 : (c < 0 ? -1 : 1);
}

}  // namespace wrapper
