/*
 * Fills lists, maps and byte vectors from nodes, and turns single nodes into std::any values.
 * ToVar and the container overloads call each other: an object or array inside a tree goes back
 * through ToStdValue, which calls ToVar for its members. The containers are not cleared first, so
 * what they held before stays unless a key is written again.
 */
#include "qvsvalue/node_to_native.h"

#include "qvsvalue/scalar_text.h"
#include "qvsvalue/tree_bounds.h"

namespace qvsvalue {

namespace native {

bool FieldNameMatches(std::string_view field, std::string_view key, bool ignoreCase) {
  return ignoreCase ? EqualFoldASCII(field, key) : field == key;
}

// False means that out was not set and the caller should drop the entry. A null node gives true
// with an empty std::any, so in a list it keeps its place.
bool ToVar(QvValue* node, bool ignoreCase, std::any& out) {
  // Lives until the function returns, so the nested calls below run under it. A subtree that is
  // too deep is left out of its parent, and the outer call still gives true.
  const DepthStep step;
  if (step.TooDeep()) return false;
  switch (node->Type()) {
    case kObject: {
      VarMap m;
      // The result can be ignored, since the node is known to be an object here.
      ToStdValue(node, m, ignoreCase);
      out = std::move(m);
      return true;
    }
    case kArray: {
      std::vector<std::any> l;
      ToStdValue(node, l, ignoreCase);
      out = std::move(l);
      return true;
    }
    case kString:
    case kRawString: out = node->StringDef(""); return true;
    case kInt: out = node->IntDef(0); return true;
    case kFloat32: out = node->FloatDef(0); return true;
    case kFloat64: out = node->DoubleDef(0); return true;
    case kDateTime: out = node->TimeValueDef(corekit::Time()); return true;
    case kBinary:
    // The type number of an ext node is not carried over, just its bytes.
    case kExt: out = corekit::Bytes(node->Binary()); return true;
    case kNull: out = std::any(); return true;
    case kTrue: out = true; return true;
    case kFalse: out = false; return true;
    default: return false;
  }
}

}  // namespace native

namespace {

template <class M>
bool FillVarMap(QvValue* node, M& target, bool ignoreCase) {
  if (node == nullptr || node->Type() != kObject) return false;
  node->Visit([&](std::string_view key, QvValue* member) {
    std::any v;
    // For a repeated key the last usable member wins. A member that ToVar refuses leaves an older
    // entry under its key untouched.
    if (native::ToVar(member, ignoreCase, v)) target[std::string(key)] = std::move(v);
    return true;
  });
  return true;
}

template <class M>
bool FillTextMap(QvValue* node, M& target) {
  if (node == nullptr || node->Type() != kObject) return false;
  node->Visit([&](std::string_view key, QvValue* member) {
    // Each member gets an entry here, unlike in FillVarMap; one that does not read as text gives
    // an empty string.
    target[std::string(key)] = member->StringDef("");
    return true;
  });
  return true;
}

}  // namespace

// Appends to the target. Skipped elements leave no gap, so indexes can shift: [1,nan,2] adds two
// entries, with 2 at index 1 of an empty target.
bool ToStdValue(QvValue* node, std::vector<std::any>& target, bool ignoreCase) {
  if (node == nullptr || node->Type() != kArray) return false;
  node->Visit([&](std::string_view, QvValue* e) {
    std::any v;
    if (native::ToVar(e, ignoreCase, v)) target.push_back(std::move(v));
    return true;
  });
  return true;
}

bool ToStdValue(QvValue* node, std::vector<std::string>& target, bool) {
  if (node == nullptr || node->Type() != kArray) return false;
  node->Visit([&](std::string_view, QvValue* e) {
    // One text is added per element, so positions match those of the array.
    target.push_back(e->StringDef(""));
    return true;
  });
  return true;
}

bool ToStdValue(QvValue* node, std::vector<uint8_t>& target, bool) {
  if (node == nullptr) return false;
  const std::string_view b = node->Binary();
  // Stops at the shorter of the two: ten bytes into a vector of four copy the first four, and an
  // empty vector stays empty while the call still gives true.
  for (size_t i = 0; i < b.size() && i < target.size(); i++) target[i] = static_cast<uint8_t>(b[i]);
  return true;
}

bool ToStdValue(QvValue* node, VarMap& target, bool ignoreCase) { return FillVarMap(node, target, ignoreCase); }
bool ToStdValue(QvValue* node, std::unordered_map<std::string, std::any>& target, bool ignoreCase) {
  return FillVarMap(node, target, ignoreCase);
}
bool ToStdValue(QvValue* node, std::map<std::string, std::string>& target, bool) {
  return FillTextMap(node, target);
}
bool ToStdValue(QvValue* node, std::unordered_map<std::string, std::string>& target, bool) {
  return FillTextMap(node, target);
}

}  // namespace qvsvalue
