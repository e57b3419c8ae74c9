// Deep copies, merges and equality of trees. Copies share heap texts with
// their source and copy texts that are views of outside bytes.
#include <cmath>

#include "qvsvalue/qv_value.h"
#include "qvsvalue/scalar_text.h"
#include "qvsvalue/tree_bounds.h"
#include "qvsvalue/value_cache.h"

namespace qvsvalue {

namespace {

bool IsText(ValueType t) { return t == kString || t == kRawString; }
bool IsNumber(ValueType t) { return t == kInt || t == kFloat32 || t == kFloat64; }
bool IsContainer(const QvValue* v) { return v->Type() == kObject || v->Type() == kArray; }

bool EqualNodes(QvValue* a, QvValue* b) {
  if (a == nullptr || b == nullptr) return a == b;
  return a->Equal(b);
}

}  // namespace

// depth: the containers around n.
NodeRef clone(const QvValue* n, ValueCache* arena, int depth) {
  if (n == nullptr) return nullptr;
  if (BeyondDepth(n, depth)) return NodeRef(SharedConstant(kNull));
  if (n->DataType >= kTrue) return NodeRef(const_cast<QvValue*>(n));
  NodeRef c = NewNode(arena, n->DataType);
  c->CopyScalar(n);
  if (n->DataType == kArray) {
    c->farr.reserve(n->farr.size());
    for (const NodeRef& e : n->farr) c->farr.push_back(clone(e.get(), arena, depth + 1));
  } else if (n->DataType == kObject) {
    c->fobject.strkvs.reserve(n->fobject.strkvs.size());
    for (const strkv& kv : n->fobject.strkvs) c->fobject.strkvs.push_back({kv.K.Detached(), clone(kv.V.get(), arena, depth + 1)});
  }
  return c;
}

void QvValue::CopyScalar(const QvValue* n) {
  simpleV = n->simpleV;
  fstrvalue = n->fstrvalue.Detached();
  ExtType_ = n->ExtType_;
}

NodeRef QvValue::Clone(bool useArena) const {
  class ValueCache* arena = useArena ? getCache() : nullptr;
  NodeRef c = clone(this, arena);
  if (arena != nullptr && arena->fisroot) putCache(arena);  // a constant took no node
  return c;
}

void QvValue::CopyFrom(const QvValue* source, class ValueCache* arena) {
  if (source == this || source == nullptr || ReadOnly()) return;
  NodeRef keep(const_cast<QvValue*>(source));  // the source may hang below this node
  Reset(source->DataType);
  CopyScalar(source);
  AddFrom(source, arena);
}

void QvValue::AddFrom(const QvValue* source, class ValueCache* arena) {
  if (source == nullptr || ReadOnly() || source->DataType != DataType) return;
  // Counted up front: the source may be this node.
  const size_t n = source->Count();
  for (size_t i = 0; i < n; i++) {
    if (DataType == kArray) {
      NodeRef c = clone(source->farr[i].get(), ownercache);
      EditElements().push_back(std::move(c));
    } else if (DataType == kObject) {
      NodeRef c = clone(source->fobject.strkvs[i].V.get(), arena ? arena : ownercache);
      QvText k = source->fobject.strkvs[i].K.Detached();
      EditMembers().push_back({std::move(k), std::move(c)});
    }
  }
}

namespace {

void MergeMembers(QvValue* d, QvValue* s, const std::string& path, const MergeFunc& fn, int depth = 0) {
  if (depth >= kMaxTreeDepth) return;
  const int64_t n = s->Count();
  for (int64_t i = 0; i < n && i < s->Count(); i++) {
    auto [k, sn] = s->Items(i);
    const std::string key(k);
    const std::string key_path = path.empty() ? key : path + "/" + key;
    QvValue* dn = d->ValueByName(key);
    if (dn == nullptr) {
      d->SetKeyValue(key, clone(sn, nullptr).get());
      continue;
    }
    const MergeOp op = fn ? fn(key_path, dn, sn) : kMergeMerge;
    if (op == kMergeReplace) {
      NodeRef c = clone(sn, nullptr);
      NodeRef held(dn);
      dn->Reset(kNull);  // other holders of the old member now see null
      d->SetKeyValue(key, c.get());
    } else if (op == kMergeMerge) {
      if (IsContainer(dn)) {
        if (sn != nullptr && sn->Type() == kObject) MergeMembers(dn, sn, key_path, fn, depth + 1);
      } else if (dn->ReadOnly()) {
        NodeRef pair = NewValue(kArray);
        pair->SetIndexValue(-1, dn);
        pair->SetIndexValue(-1, clone(sn, nullptr).get());
        d->SetKeyValue(key, pair.get());
      } else {
        // dn itself becomes the pair, so every holder of it sees the array.
        NodeRef old = dn->Type() >= kTrue ? NodeRef(SharedConstant(dn->Type())) : clone(dn, nullptr);
        NodeRef c = clone(sn, nullptr);
        dn->Reset(kArray);
        dn->SetIndexValue(-1, old.get());
        dn->SetIndexValue(-1, c.get());
      }
    }
  }
}

}  // namespace

void QvValue::MergeWith(QvValue* source, const MergeFunc& fn) {
  if (source == nullptr || source->DataType != DataType) return;
  if (DataType == kObject) {
    MergeMembers(this, source, std::string(), fn);
  } else if (DataType == kArray) {
    const size_t before = farr.size();
    const size_t n = source->farr.size();
    for (size_t i = 0; i < n; i++) {
      QvValue* e = source->farr[i].get();
      bool found = false;
      for (size_t j = 0; j < before && !found; j++) found = EqualNodes(farr[j].get(), e);
      if (!found) EditElements().push_back(clone(e, nullptr));
    }
  }
}

bool QvValue::Equal(QvValue* other) {
  if (other == nullptr) return false;
  if (other == this) return true;
  const DepthStep step;
  if (step.TooDeep()) return false;
  if (DataType != other->DataType) {
    if (IsText(DataType) && IsText(other->DataType)) return EqualFoldASCII(StringDef(""), other->StringDef(""));
    if (IsNumber(DataType) && IsNumber(other->DataType)) return DoubleDef(0) == other->DoubleDef(0);
    return false;
  }
  switch (DataType) {
    case kObject: {
      const auto& a = fobject.strkvs;
      const auto& b = other->fobject.strkvs;
      if (a.size() != b.size()) return false;
      for (size_t i = 0; i < a.size(); i++) {
        if (a[i].K.view() != b[i].K.view() || !EqualNodes(a[i].V.get(), b[i].V.get())) return false;
      }
      return true;
    }
    case kArray: {
      if (farr.size() != other->farr.size()) return false;
      for (size_t i = 0; i < farr.size(); i++) {
        if (!EqualNodes(farr[i].get(), other->farr[i].get())) return false;
      }
      return true;
    }
    case kString:
    case kRawString: return fstrvalue.view() == other->fstrvalue.view();
    case kFloat32: return static_cast<uint32_t>(simpleV) == static_cast<uint32_t>(other->simpleV);
    case kInt:
    case kFloat64:
    case kDateTime: return simpleV == other->simpleV;
    case kBinary:
    case kExt: return fstrvalue.view() == other->fstrvalue.view();
    default: return true;
  }
}

}  // namespace qvsvalue
