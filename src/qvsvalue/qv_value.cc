/*
 * Implements the building, lookup and editing of value nodes. A node's kind decides which list of
 * the union is read: the lookups go by DataType alone, so Reset switches the kind and the live
 * list together. Keyed and indexed writers first turn a node of another kind into the container
 * they need, and ForcePath chains them to build a whole path. A shared constant stays as it is:
 * the writers return early or go on in a detached node.
 */
#include "qvsvalue/qv_value.h"

#include <new>

#include "QvCommonLib/number_parse.h"
#include "qvsvalue/tree_bounds.h"
#include "qvsvalue/value_cache.h"

namespace qvsvalue {

namespace {

constexpr size_t kListRoom = 8;

// An array index: decimal digits with an optional "-".
bool ReadIndex(std::string_view key, int64_t* i) { return QvCommonLib::TryParseInt64(key, i); }

}  // namespace

// The constants live in a union so that no destructor ever runs on them:
// trees released during process exit may still refer to them.
struct ConstantNodes {
  union {
    QvValue nodes[5];
  };
  constexpr ConstantNodes()
      : nodes{QvValue(kNull, QvValue::kConstantNode), QvValue(kTrue, QvValue::kConstantNode),
              QvValue(kFalse, QvValue::kConstantNode), QvValue(kNaN, QvValue::kConstantNode),
              QvValue(kInf, QvValue::kConstantNode)} {}
  ~ConstantNodes() {}
};

namespace {
constinit ConstantNodes g_constants;
}  // namespace

QvValue* SharedConstant(ValueType kind) {
  if (kind < kNull || kind > kInf) return nullptr;
  // The nodes follow the enum order from kNull, so kFalse gives 12 - 10 = 2. A change to the order
  // of the kinds must be made in ConstantNodes too.
  return &g_constants.nodes[kind - kNull];
}

NodeRef NewValue(ValueType kind) {
  if (QvValue* c = SharedConstant(kind)) return NodeRef(c);
  return NewNode(nullptr, kind);
}

QvValue::~QvValue() { DropLists(); }

void QvValue::DropLists() {
  // Entries of a clean list are forgotten first, so that the list's destructor finds none to
  // release.
  if (list_ & kCleanList) {
    if ((list_ & kListKind) == kMemberList) fobject.strkvs.Forget();
    if ((list_ & kListKind) == kElementList) farr.Forget();
  }
  if ((list_ & kListKind) == kMemberList) {
    fobject.~VObject();
  } else if ((list_ & kListKind) == kElementList) {
    farr.~QvList();
  }
  // Without this a later call, such as the one from the destructor, would destroy the same list
  // twice.
  list_ = kNoList;
}

namespace {

template <class T>
void Empty(QvList<T>& list, bool clean) {
  if (clean) {
    list.Forget();
  } else {
    list.clear();
  }
  // A list that kept its storage is reused with it; only one without storage gets new room.
  if (list.capacity() == 0) list.reserve(kListRoom);
}

}  // namespace

void QvValue::UseMembers() {
  if ((list_ & kListKind) != kMemberList) {
    // Both lists share the union's storage, so the old one must be destroyed before the new one is
    // constructed over it.
    DropLists();
    new (&fobject) VObject();
    list_ = kMemberList;
  }
  Empty(fobject.strkvs, list_ & kCleanList);
  // Drops the clean mark, but only after Empty has used it to choose between forgetting and
  // clearing.
  list_ = kMemberList;
}

void QvValue::UseElements() {
  if ((list_ & kListKind) != kElementList) {
    DropLists();
    new (&farr) QvList<NodeRef>();
    list_ = kElementList;
  }
  Empty(farr, list_ & kCleanList);
  list_ = kElementList;
}

const VObject& QvValue::Members() const {
  static const VObject empty;
  // For other kinds fobject need not be the live union member, so a static empty object is
  // returned instead.
  return DataType == kObject ? fobject : empty;
}

void QvValue::SetBinType(uint8_t t) {
  if ((DataType == kBinary || DataType == kExt) && !ReadOnly()) ExtType_ = t;
}

void QvValue::Reset(ValueType kind) {
  if (ReadOnly()) return;
  DataType = kind;
  ExtType_ = 0;
  if (kind == kObject) {
    UseMembers();
  } else if (kind == kArray) {
    UseElements();
  } else if (list_ != kNoList) {
    DropLists();
  }
  fstrvalue.reset();
  simpleV = 0;
}

void QvValue::ClearContent() {
  if (DataType == kObject) {
    fobject.strkvs.clear();
  } else if (DataType == kArray) {
    farr.clear();
  } else if (list_ != kNoList) {
    DropLists();
  }
  list_ &= ~kCleanList;
  fstrvalue.reset();
}

void QvValue::Clear() {
  if (ReadOnly()) return;
  if (IsRoot()) ownercache->Reset(false);
  ClearContent();
}

int64_t QvValue::Count() const {
  if (DataType == kObject) return static_cast<int64_t>(fobject.strkvs.size());
  if (DataType == kArray) return static_cast<int64_t>(farr.size());
  return 0;
}

std::pair<std::string_view, QvValue*> QvValue::Items(int64_t i) const {
  // Count is 0 for a scalar, so this check also keeps scalars from reaching farr below.
  if (i < 0 || i >= Count()) return {std::string_view(), nullptr};
  if (DataType == kObject) return {fobject.strkvs[i].K.view(), fobject.strkvs[i].V.get()};
  return {std::string_view(), farr[i].get()};
}

QvValue* QvValue::ValueByIndex(int64_t i) const { return Items(i).second; }

std::string_view QvValue::KeyNameByIndex(int64_t i) const {
  return DataType == kObject ? Items(i).first : std::string_view();
}

QvValue* QvValue::ValueByName(std::string_view name) const {
  if (DataType == kObject) return fobject.ValueByName(name);
  int64_t i;
  if (DataType == kArray && ReadIndex(name, &i) && i >= 0 && i < Count()) return farr[i].get();
  return nullptr;
}

QvValue* QvValue::ValueByPath(PathNames names) const {
  // An empty path gives this node itself; the first step that finds nothing ends the walk with
  // null.
  const QvValue* cur = this;
  for (std::string_view name : names) {
    cur = cur->ValueByName(name);
    if (cur == nullptr) return nullptr;
  }
  return const_cast<QvValue*>(cur);
}

int64_t VObject::indexByName(std::string_view key) const {
  // The scan from the front is what makes the first of several equal keys win; its cost grows with
  // the number of members.
  for (size_t i = 0; i < strkvs.size(); i++) {
    if (strkvs[i].K.view() == key) return static_cast<int64_t>(i);
  }
  return -1;
}

QvValue* VObject::ValueByName(std::string_view key) const {
  const int64_t i = indexByName(key);
  return i < 0 ? nullptr : strkvs[i].V.get();
}

void VObject::Remove(std::string_view key) {
  const int64_t i = indexByName(key);
  if (i >= 0) strkvs.erase(i);
}

void QvValue::RemoveKey(std::string_view key) {
  if (DataType == kObject) fobject.Remove(key);
}

NodeRef QvValue::ExtractValue(std::string_view key) {
  if (DataType != kObject) return nullptr;
  const int64_t i = fobject.indexByName(key);
  if (i < 0) return nullptr;
  // Moved out before the erase, so the reference passes to the caller and the node outlives its
  // member.
  NodeRef out = std::move(fobject.strkvs[i].V);
  fobject.strkvs.erase(i);
  return out;
}

NodeRef QvValue::SetKeyCached(std::string_view key, ValueType kind, class ValueCache* arena) {
  // The temporary object dies at the end of this statement. The child is made without an arena, so
  // it is counted and lives on through the returned reference.
  if (ReadOnly()) return NewValue(kObject)->SetKeyCached(key, kind, nullptr);
  int64_t i;
  // The index -1 is taken as a member name and turns the array into an object, while -5 goes on to
  // SetIndexCached and appends.
  if (DataType == kArray && ReadIndex(key, &i) && i != -1) return SetIndexCached(i, kind, ownercache);
  if (DataType != kObject) Reset(kObject);
  const int64_t pos = fobject.indexByName(key);
  if (pos < 0) {
    NodeRef n = NewNode(arena, kind);
    EditMembers().push_back({QvText::Copy(key), n});
    return n;
  }
  NodeRef& v = EditMembers()[pos].V;
  // A constant can't be changed, so the member gets a node of its own, even if the constant
  // already has the kind. An own node of the right kind is returned with its content.
  if (!v || v->ReadOnly()) {
    v = NewNode(arena, kind);
  } else if (v->DataType != kind) {
    v->Reset(kind);
  }
  return v;
}

void QvValue::SetKeyValue(std::string_view key, QvValue* node) {
  NodeRef keep(node);  // node may hang below what a reset drops
  if (ReadOnly()) return;
  int64_t i;
  if (DataType == kArray && ReadIndex(key, &i) && i != -1) return SetIndexValue(i, node);
  if (DataType != kObject) Reset(kObject);
  const int64_t pos = fobject.indexByName(key);
  if (pos >= 0) {
    EditMembers()[pos].V = std::move(keep);
  } else {
    EditMembers().push_back({QvText::Copy(key), std::move(keep)});
  }
}

NodeRef QvValue::SetIndexCached(int64_t i, ValueType kind, class ValueCache* arena) {
  if (ReadOnly()) return NewValue(kArray)->SetIndexCached(i, kind, nullptr);
  if (DataType != kArray) Reset(kArray);
  // No gap is filled: index 7 on three elements appends at position 3, and so does a negative
  // index.
  if (i < 0 || i >= Count()) {
    EditElements().push_back(NewNode(arena, kind));
    return farr.back();
  }
  NodeRef& e = EditElements()[i];
  if (!e) {
    e = NewNode(arena, kind);
  } else if (e->DataType != kind) {
    // An own node changes in place, so pointers to it stay valid. A constant is swapped for
    // another constant if the kind has one, else for a new node.
    if (!e->ReadOnly()) {
      e->Reset(kind);
    } else if (QvValue* c = SharedConstant(kind)) {
      e = NodeRef(c);
    } else {
      e = NewNode(arena, kind);
    }
  }
  return e;
}

void QvValue::SetIndexValue(int64_t i, QvValue* node) {
  // Taken before Reset, which may drop the list that holds the last reference to node.
  NodeRef keep(node);
  if (ReadOnly()) return;
  if (DataType != kArray) Reset(kArray);
  if (i >= 0 && i < Count()) {
    EditElements()[i] = std::move(keep);
  } else {
    EditElements().push_back(std::move(keep));
  }
}

NodeRef QvValue::InsertValue(int64_t i, ValueType kind) {
  // NewValue gives a constant or a counted node, never one from an arena. EditElements clears the
  // clean mark, so that the list will release a counted one.
  NodeRef n = NewValue(kind);
  if (ReadOnly()) return n;
  if (DataType != kArray) Reset(kArray);
  if (i < 0) i = 0;
  if (i < Count()) {
    EditElements().insert(i, n);
  } else {
    EditElements().push_back(n);
  }
  return n;
}

void QvValue::RemoveIndex(int64_t i) {
  if (i < 0 || i >= Count()) return;
  // Only containers have a Count above 0, so whatever is not an array here is an object.
  if (DataType == kArray) {
    farr.erase(i);
  } else {
    fobject.strkvs.erase(i);
  }
}

NodeRef QvValue::ForcePath(ValueType kind, PathNames names) {
  NodeRef cur(this);
  if (names.empty()) return cur;
  if (names.size() > kMaxPathSteps) return nullptr;
  // Stops before the last name, since only the last member gets the kind asked for.
  for (size_t k = 0; k + 1 < names.size(); k++) {
    const std::string_view name = names[k];
    QvValue* child = cur->ValueByName(name);
    if (child != nullptr && (child->DataType == kObject || child->DataType == kArray)) {
      cur = NodeRef(child);
      continue;
    }
    if (cur->ReadOnly()) {
      // Only the start can be a constant; it stays as it is and the walk
      // goes on in an object attached nowhere, owned by the result.
      cur = NewValue(kObject);
    } else if (cur->DataType == kArray) {
      int64_t i;
      // Here each negative index, not just -1, turns the array into an object; an index past the
      // end appends.
      if (ReadIndex(name, &i) && i >= 0) {
        cur = cur->SetIndexCached(i, kObject, cur->ownercache);
        continue;
      }
      cur->Reset(kObject);
    } else if (cur->DataType != kObject) {
      cur->Reset(kObject);
    }
    // The child's reference is taken before the parent's is dropped, so the child of a detached
    // object survives it.
    cur = cur->SetKeyCached(name, kObject, cur->ownercache);
  }
  // On an array a last name of "-5" appends, by the rule in SetKeyCached, where the loop above
  // would have made an object.
  return cur->SetKeyCached(names.back(), kind, cur->ownercache);
}

}  // namespace qvsvalue
