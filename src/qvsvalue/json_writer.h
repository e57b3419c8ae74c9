// JSON text of value trees, compact and indented. Members keep the order
// of the member list, repeated keys included.
//
// Escape modes for keys and strings: 0 copies the bytes unchanged (not
// even quotes are escaped), 1 escapes and writes non-ASCII as \u escapes,
// 2 (and any other value) escapes and keeps UTF-8. Raw strings are
// written as they are in every mode. Date-times are "/Date(ms)/" with the
// date switch on, else local clock text. NaN and Inf nodes are written as
// NaN and +Inf (words the reader takes back), extension nodes as null.
//
// The indented form puts every member and element on a line of its own,
// two blanks per level, CR LF line ends, no blank after the colon; an
// empty container is the bracket pair with an empty line between.
// Writers only read the tree; they append to dst and never fail.
#pragma once

#include <cstdint>
#include <string>

#include "qvsvalue/qv_value.h"

namespace qvsvalue {

// A null node writes null.
void Value2Json(const QvValue* v, uint8_t escMode, bool dateSwitch, std::string& dst);
// level: the nesting level of v (0 for the top).
void formatValue(const QvValue* v, uint8_t escMode, bool dateSwitch, std::string& dst, int level);

}  // namespace qvsvalue
