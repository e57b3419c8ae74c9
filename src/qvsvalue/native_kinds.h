// The kinds of native C++ values that the conversions between native
// values and nodes tell apart (native_to_node.h, node_to_native.h), and
// the optional hooks by which a type converts itself.
#pragma once

#include <any>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "corekit/bytes.h"
#include "corekit/time.h"
#include "qvsvalue/field_table.h"
#include "qvsvalue/qv_value.h"

namespace qvsvalue {

// A map from text to values of any type: the form objects take inside
// std::any.
using VarMap = std::map<std::string, std::any>;

namespace kinds {

template <class T>
using Bare = std::remove_cvref_t<T>;

template <class T>
inline constexpr bool kIsInteger = std::is_integral_v<T> && !std::is_same_v<T, bool>;

// Text: std::string, std::string_view and C strings.
template <class T>
inline constexpr bool kIsText = std::is_same_v<T, std::string> || std::is_same_v<T, std::string_view> ||
                                std::is_same_v<T, const char*> || std::is_same_v<T, char*> ||
                                (std::is_array_v<T> && std::is_same_v<std::remove_extent_t<T>, const char>) ||
                                (std::is_array_v<T> && std::is_same_v<std::remove_extent_t<T>, char>);

inline std::string_view TextOf(std::string_view s) { return s; }

template <class T>
inline constexpr bool kIsByteList = std::is_same_v<T, std::vector<uint8_t>> || std::is_same_v<T, corekit::Bytes>;

inline std::string_view BytesOf(const corekit::Bytes& b) { return b.view(); }
inline std::string_view BytesOf(const std::vector<uint8_t>& b) {
  return {reinterpret_cast<const char*>(b.data()), b.size()};
}

template <class T>
inline constexpr bool kIsNodeRef = std::is_same_v<T, NodeRef> || std::is_same_v<T, QvValue*> ||
                                   std::is_same_v<T, const QvValue*>;

template <class T>
concept MapLike = requires(const T& m) {
  typename T::key_type;
  typename T::mapped_type;
  m.begin()->first;
  m.begin()->second;
  m.empty();
};

// Growable lists; fixed-size arrays and sets are no lists here.
template <class T>
concept ListLike = !kIsText<T> && !MapLike<T> && requires(T& l) {
  typename T::value_type;
  l.begin();
  l.size();
  l.push_back(std::declval<typename T::value_type>());
};

template <class T>
struct PointerTraits {
  static constexpr bool kIs = false;
};
template <class T>
struct PointerTraits<T*> {
  static constexpr bool kIs = true;
  using Pointee = std::remove_cv_t<T>;
};
template <class T>
struct PointerTraits<std::shared_ptr<T>> {
  static constexpr bool kIs = true;
  using Pointee = std::remove_cv_t<T>;
};
template <class T>
struct PointerTraits<std::unique_ptr<T>> {
  static constexpr bool kIs = true;
  using Pointee = std::remove_cv_t<T>;
};

// References: pointers and owning pointers (texts and nodes excepted).
template <class T>
inline constexpr bool kIsPointer = PointerTraits<T>::kIs && !kIsText<T> && !kIsNodeRef<T>;

template <class T>
using Pointee = typename PointerTraits<T>::Pointee;

template <class T, class P>
constexpr bool IsPointerTo() {
  if constexpr (kIsPointer<T>) {
    return std::is_same_v<Pointee<T>, P>;
  } else {
    return false;
  }
}

// A type that fills a node itself: void EncodeToQvValue(QvValue*) const.
template <class T>
concept EncodeHook = requires(const T& v, QvValue* n) { v.EncodeToQvValue(n); };
// A type that fills itself from a node: void DecodeFromQvValue(QvValue*).
template <class T>
concept DecodeHook = requires(T& v, QvValue* n) { v.DecodeFromQvValue(n); };

}  // namespace kinds
}  // namespace qvsvalue
