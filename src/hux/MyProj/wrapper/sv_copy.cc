// Copies between trees and between trees and text maps. Every copy is
// built of the receiver's arena (when it is an arena root) or of counted
// nodes, so the receiving tree owns it and frees it with itself.
#include "corekit/text_split.h"
#include "corekit/url_form.h"
#include "hux/MyProj/wrapper/super_value.h"
#include "hux/MyProj/wrapper/sv_internal.h"
#include "qvsvalue/json_reader.h"
#include "qvsvalue/value_cache.h"
#include "qvsvalue/value_file.h"

namespace wrapper {

using qvsvalue::NodeRef;
using qvsvalue::QvValue;

namespace {

qvsvalue::ValueCache* CopyArena(QvValue* receiver, bool pooled) { return pooled ? receiver->ValueCache() : nullptr; }

}  // namespace

int64_t SuperValue::CopyFromCache(const SuperValue& src, bool pooled) {
  QvValue* s = src.Val();
  QvValue* d = Val();
  if (s == nullptr || d == nullptr) return 0;
  qvsvalue::ValueCache* arena = CopyArena(d, pooled);
  const int64_t n = s->Count();
  if (s->Type() == qvsvalue::kArray) {
    // Copied before the receiver is emptied: the source may hang below it.
    std::vector<NodeRef> copies;
    copies.reserve(static_cast<size_t>(n));
    for (int64_t i = 0; i < n; i++) copies.push_back(qvsvalue::clone(s->ValueByIndex(i), arena));
    if (d->Count() > 0) d->Reset(d->Type());
    for (int64_t i = 0; i < n; i++) d->SetIndexValue(i, copies[i].get());
    return n;
  }
  if (s->Type() != qvsvalue::kObject) return 0;
  for (int64_t i = 0; i < n && i < s->Count(); i++) {
    auto [key, member] = s->Items(i);
    NodeRef copy = qvsvalue::clone(member, arena);
    d->SetKeyValue(std::string(key), copy.get());
  }
  return n;
}

int64_t SuperValue::CopyFromIfNotExists(const SuperValue& src) {
  QvValue* s = src.Val();
  QvValue* d = Val();
  if (s == nullptr || d == nullptr) return 0;
  int64_t added = 0;
  for (int64_t i = 0; i < s->Count(); i++) {
    auto [key, member] = s->Items(i);
    const std::string k(key);
    if (d->ValueByName(k) != nullptr) continue;
    NodeRef copy = qvsvalue::clone(member, d->ValueCache());
    d->SetKeyValue(k, copy.get());
    added++;
  }
  return added;
}

int64_t SuperValue::CopyFromRef(const SuperValue& src) {
  QvValue* s = src.Val();
  QvValue* d = Val();
  if (s == nullptr || d == nullptr) return 0;
  const int64_t n = s->Count();
  for (int64_t i = 0; i < n && i < s->Count(); i++) {
    auto [key, member] = s->Items(i);
    d->SetKeyValue(std::string(key), Linkable(src, member).get());
  }
  return n;
}

int64_t SuperValue::CopyFromStrMap(const corekit::StrMap& m) {
  for (const auto& [k, v] : m) SetKeyString(k, v);
  return static_cast<int64_t>(m.size());
}

int64_t SuperValue::CopyFromURLString(std::string_view text) {
  int64_t n = 0;
  size_t start = 0;
  for (;;) {
    const size_t amp = text.find('&', start);
    const std::string_view item = text.substr(start, amp == std::string_view::npos ? amp : amp - start);
    auto [rawKey, rawValue] = corekit::Split2Str(item, "=");
    const std::string key = corekit::QueryUnescape(rawKey);
    if (!key.empty()) {
      SetKeyString(key, corekit::QueryUnescape(rawValue));
      n++;
    }
    if (amp == std::string_view::npos) return n;
    start = amp + 1;
  }
}

int64_t SuperValue::Write2StrMap(corekit::StrMap& m) const {
  QvValue* n = Val();
  const int64_t count = n ? n->Count() : 0;
  for (int64_t i = 0; i < count; i++) {
    auto [key, member] = n->Items(i);
    m[std::string(key)] = qvvalueToStr(member, "");
  }
  return 0;
}

void SV2StrMap(corekit::StrMap& m, const SuperValue& h) {
  QvValue* n = h.Val();
  if (n == nullptr) return;
  if (n->Type() == qvsvalue::kObject) {
    h.Write2StrMap(m);
  } else if (IsTextNode(n)) {
    m.URLFormDecode(n->StringDef(""));
  }
}

namespace {

// The node takes a copy of the parsed value; the parsed tree is dropped.
corekit::Error ParseInto(QvValue* d, std::string_view json, bool pooled, bool share) {
  if (d == nullptr) return corekit::Error();
  auto [root, err] = qvsvalue::NewValueFromJson(json, pooled, share);
  if (err) return err;
  d->CopyFrom(root.get(), d->ValueCache());
  qvsvalue::FreeValue(root.get());
  return corekit::Error();
}

}  // namespace

corekit::Error SuperValue::JsonParserFromByte(std::string_view json) { return ParseInto(Val(), json, true, true); }

corekit::Error SuperValue::JsonParserFromByte2(std::string_view json, bool, bool) {
  return ParseInto(Val(), json, false, false);
}

corekit::Error SuperValue::JsonParserFromFile(const std::string& path) {
  auto [data, err] = qvsvalue::ReadFile(path);
  if (err) return err;
  return JsonParserFromByte(data);
}

void SuperValue::MergeWith(const SuperValue& src, const MergeFunc& fn) {
  QvValue* s = src.Val();
  QvValue* d = Val();
  if (s == nullptr || d == nullptr) return;
  qvsvalue::MergeFunc decide;
  if (fn) {
    decide = [&](std::string_view path, QvValue* dm, QvValue* sm) {
      return fn(path, Child(NodeRef(dm)), src.Child(NodeRef(sm)));
    };
  }
  d->MergeWith(s, decide);
}

void SuperValue::Merge(const SuperValue& src) {
  QvValue* s = src.Val();
  QvValue* d = Val();
  if (s == nullptr || d == nullptr) return;
  d->MergeWith(s, [](std::string_view, QvValue* dm, QvValue* sm) {
    const bool objects = dm->Type() == qvsvalue::kObject && sm != nullptr && sm->Type() == qvsvalue::kObject;
    return objects ? qvsvalue::kMergeMerge : qvsvalue::kMergeReplace;
  });
}

}  // namespace wrapper
