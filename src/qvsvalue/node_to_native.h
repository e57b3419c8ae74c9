// Nodes into native values, the reverse of native_to_node.h: ToStdValue
// fills a target from a node. A pointer target is filled through: scalars
// by the typed getters (never failing: a node that does not read gives
// 0, empty text, false or the zero time), byte lists by appending the
// node's bytes, vectors element by element from an array node, records
// (field_table.h) member by member by field name from an object node.
// Lists of values of any type, lists of texts, maps and byte lists given
// by reference are filled in place. Anything else gives false and is left
// unchanged; so does a list, map or record target whose node has the
// wrong kind. Types may fill themselves by offering
// void DecodeFromQvValue(QvValue*).
//
// Objects become VarMap and arrays std::vector<std::any> inside std::any;
// NaN and Inf nodes there are skipped. Private fields are never written.
//
// Threads: no locks; reading a raw string decodes its node, so the tree
// must not be used by anyone else during the call.
#pragma once

#include <any>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "qvsvalue/native_kinds.h"
#include "qvsvalue/scalar_text.h"

namespace qvsvalue {

bool ToStdValue(QvValue* node, std::vector<std::any>& target, bool ignoreCase);
bool ToStdValue(QvValue* node, std::vector<std::string>& target, bool ignoreCase);
// Copies over the existing elements; the length does not change.
bool ToStdValue(QvValue* node, std::vector<uint8_t>& target, bool ignoreCase);
bool ToStdValue(QvValue* node, VarMap& target, bool ignoreCase);
bool ToStdValue(QvValue* node, std::unordered_map<std::string, std::any>& target, bool ignoreCase);
bool ToStdValue(QvValue* node, std::map<std::string, std::string>& target, bool ignoreCase);
bool ToStdValue(QvValue* node, std::unordered_map<std::string, std::string>& target, bool ignoreCase);

namespace native {

// The node as a value of any type; false for NaN and Inf.
bool ToVar(QvValue* node, bool ignoreCase, std::any& out);
bool FieldNameMatches(std::string_view field, std::string_view key, bool ignoreCase);

template <class T>
struct IsVector : std::false_type {};
template <class E, class A>
struct IsVector<std::vector<E, A>> : std::true_type {};

// Types a record field or a list element may have.
template <class F>
constexpr bool Fillable() {
  if constexpr (kinds::DecodeHook<F> || std::is_arithmetic_v<F> || std::is_enum_v<F> ||
                std::is_same_v<F, std::string> || std::is_same_v<F, corekit::Time> || HasFieldTable<F>) {
    return true;
  } else if constexpr (IsVector<F>::value) {
    return Fillable<typename F::value_type>();
  } else {
    return false;
  }
}

template <class T>
bool DecodeList(T& list, QvValue* node, bool ignoreCase);
template <class R>
void DecodeRecord(R& r, QvValue* node, bool ignoreCase);

template <class F>
void FillField(F& f, QvValue* n, bool ignoreCase) {
  if (n == nullptr) return;
  if constexpr (kinds::DecodeHook<F>) {
    f.DecodeFromQvValue(n);
  } else if constexpr (std::is_same_v<F, bool>) {
    f = n->BoolDef(false);
  } else if constexpr (std::is_enum_v<F>) {
    f = static_cast<F>(static_cast<std::underlying_type_t<F>>(n->IntDef(0)));
  } else if constexpr (std::is_integral_v<F>) {
    f = static_cast<F>(n->IntDef(0));  // low bits kept
  } else if constexpr (std::is_same_v<F, float>) {
    f = ToFloat32(n->DoubleDef(0));
  } else if constexpr (std::is_floating_point_v<F>) {
    f = static_cast<F>(n->DoubleDef(0));
  } else if constexpr (std::is_same_v<F, std::string>) {
    f = n->StringDef("");
  } else if constexpr (std::is_same_v<F, corekit::Time>) {
    f = n->TimeValueDef(corekit::Time());
  } else if constexpr (IsVector<F>::value) {
    DecodeList(f, n, ignoreCase);
  } else if constexpr (HasFieldTable<F>) {
    DecodeRecord(f, n, ignoreCase);
  }
  // Any other kind keeps its value.
}

// Fills a vector from an array node with at least one element.
template <class T>
bool DecodeList(T& list, QvValue* node, bool ignoreCase) {
  using E = typename T::value_type;
  if (node->Type() != kArray || node->Count() == 0) return false;
  if constexpr (!Fillable<E>()) {
    return false;
  } else {
    const int64_t n = node->Count();
    list.resize(static_cast<size_t>(n));
    for (int64_t i = 0; i < n; i++) {
      if constexpr (std::is_same_v<E, bool>) {
        bool b = list[i];
        FillField(b, node->ValueByIndex(i), ignoreCase);
        list[i] = b;
      } else {
        FillField(list[i], node->ValueByIndex(i), ignoreCase);
      }
    }
    return true;
  }
}

// Each member goes to the first field whose name matches its key.
template <class R>
void DecodeRecord(R& r, QvValue* node, bool ignoreCase) {
  if (node->Type() != kObject) return;
  node->Visit([&](std::string_view key, QvValue* member) {
    ForEachField<R>([&](const auto& f) {
      if (!FieldNameMatches(f.name, key, ignoreCase)) return false;
      if (f.exported) FillField(f.Of(r), member, ignoreCase);
      return true;
    });
    return true;
  });
}

}  // namespace native

// A target given by pointer is filled through it.
template <class T>
bool ToStdValue(QvValue* node, T* target, bool ignoreCase) {
  using D = std::remove_cv_t<T>;
  if (node == nullptr || target == nullptr) return false;
  if constexpr (std::is_const_v<T>) {
    return false;
  } else if constexpr (std::is_arithmetic_v<D> || std::is_same_v<D, std::string> ||
                       std::is_same_v<D, corekit::Time>) {
    native::FillField(*target, node, ignoreCase);
    return true;
  } else if constexpr (std::is_same_v<D, std::vector<uint8_t>>) {
    const std::string_view b = node->Binary();
    target->insert(target->end(), b.begin(), b.end());
    return true;
  } else if constexpr (std::is_same_v<D, corekit::Bytes>) {
    *target = corekit::Bytes(std::string(target->view()) + std::string(node->Binary()));
    return true;
  } else if constexpr (kinds::DecodeHook<D>) {
    target->DecodeFromQvValue(node);
    return true;
  } else if constexpr (native::IsVector<D>::value) {
    if (node->Type() != kArray) return false;
    native::DecodeList(*target, node, ignoreCase);
    return true;
  } else if constexpr (HasFieldTable<D>) {
    if (node->Type() != kObject) return false;
    native::DecodeRecord(*target, node, ignoreCase);
    return true;
  } else {
    return false;
  }
}

// Any other target given by value or reference is not filled.
template <class T>
bool ToStdValue(QvValue*, const T&, bool) {
  return false;
}

}  // namespace qvsvalue
