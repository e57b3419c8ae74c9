// Tests only: trees from JSON text and their compact text.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "qvsvalue/json_reader.h"
#include "qvsvalue/json_writer.h"
#include "qvsvalue/qv_value.h"

namespace qvsvalue {

// A tree of counted nodes; the text must read.
inline NodeRef Parse(std::string_view json) {
  auto [v, err] = NewValueFromJson(json, false, false);
  EXPECT_FALSE(err) << err.Error();
  return v;
}

inline std::string Compact(const QvValue* v, uint8_t esc = 2) {
  std::string out;
  Value2Json(v, esc, true, out);
  return out;
}

using Names = std::vector<std::string_view>;

}  // namespace qvsvalue
