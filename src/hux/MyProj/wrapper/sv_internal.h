// Helpers shared by the parts of the handle: path splitting and the
// conversions of nodes that several getters use.
#pragma once

#include <any>
#include <string>
#include <string_view>
#include <vector>

#include "corekit/time.h"
#include "qvsvalue/qv_value.h"

namespace wrapper {

// Cut at every "."; empty pieces count (the empty path is one empty key).
std::vector<std::string_view> SplitPath(std::string_view path);

// Text of the text getters: containers as indented JSON (UTF-8 kept,
// date-times as "/Date(ms)/"), other kinds by StringDef(def); def for none.
std::string qvvalueToStr(qvsvalue::QvValue* node, std::string_view def);
// The node as a value of any type; none for none and null nodes.
std::any qvvalueToVar(qvsvalue::QvValue* node);
// Texts by the time readers in def's zone, integers as Unix seconds,
// everything else by its day count; def for none.
corekit::Time valAsDateTime(qvsvalue::QvValue* node, const corekit::Time& def);

inline bool IsTextNode(const qvsvalue::QvValue* n) {
  return n->Type() == qvsvalue::kString || n->Type() == qvsvalue::kRawString;
}

}  // namespace wrapper

namespace wrapper {

// A signed or unsigned integer of any width held in v (unsigned 64-bit
// values by bit pattern).
bool AnyInt(const std::any& v, int64_t* out);
// A text held as std::string, std::string_view or a C string.
bool AnyText(const std::any& v, std::string_view* out);

}  // namespace wrapper
