// Tests only: handles from JSON text and their compact text.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "hux/MyProj/wrapper/super_value.h"

namespace wrapper {

inline SuperValue SV(std::string_view json) {
  auto [sv, err] = NewSVFromBuf(json);
  EXPECT_FALSE(err) << err.Error();
  return sv;
}

// Compact, UTF-8 kept.
inline std::string J(const SuperValue& sv) { return sv.AsJSONStringEx(false, false); }

}  // namespace wrapper
