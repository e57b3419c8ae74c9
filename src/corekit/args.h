// Values of any type and argument lists.
//
// std::any_cast matches exact types only, so every value is put into an
// std::any in one form per kind: int64_t / uint64_t, double, bool,
// std::string, corekit::Bytes, corekit::Error, std::shared_ptr<Object>.
// ToAny converts the other forms; MakeArgs builds an Args from a call's
// arguments the same way.
#pragma once

#include <any>
#include <concepts>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "corekit/bytes.h"
#include "corekit/error.h"
#include "corekit/object.h"

namespace corekit {

using Args = std::vector<std::any>;

template <class P>
concept DerivedObjectPtr = requires { typename P::element_type; } &&
                           std::is_same_v<P, std::shared_ptr<typename P::element_type>> &&
                           std::is_base_of_v<Object, typename P::element_type> &&
                           !std::is_same_v<typename P::element_type, Object>;

template <class T>
std::any ToAny(T&& v) {
  using D = std::remove_cvref_t<T>;
  if constexpr (std::is_same_v<D, std::any>) {
    return std::forward<T>(v);
  } else if constexpr (std::is_same_v<D, std::nullptr_t>) {
    return std::any();
  } else if constexpr (std::is_same_v<D, bool>) {
    return v;
  } else if constexpr (std::is_same_v<D, char>) {
    return std::string(1, v);
  } else if constexpr (std::is_integral_v<D> && std::is_signed_v<D>) {
    return static_cast<int64_t>(v);
  } else if constexpr (std::is_integral_v<D>) {
    return static_cast<uint64_t>(v);
  } else if constexpr (std::is_floating_point_v<D>) {
    return static_cast<double>(v);
  } else if constexpr (std::is_enum_v<D>) {
    return static_cast<int64_t>(v);
  } else if constexpr (std::is_convertible_v<D, std::string_view> && !std::is_same_v<D, std::string>) {
    return std::string(std::string_view(v));
  } else if constexpr (DerivedObjectPtr<D>) {
    return std::static_pointer_cast<Object>(v);
  } else {
    return D(std::forward<T>(v));
  }
}

template <class... T>
Args MakeArgs(T&&... v) {
  Args out;
  out.reserve(sizeof...(T));
  (out.push_back(ToAny(std::forward<T>(v))), ...);
  return out;
}

}  // namespace corekit
