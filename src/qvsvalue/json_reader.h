// JSON text into value trees: one pass, recursive descent, positioned
// errors that quote up to 32 bytes of the input where reading failed.
//
// Accepted beyond strict JSON: the words nan and inf (any case, a sign
// before them dropped) where a value starts, and number tokens of the
// characters 0-9 . + - e E read leniently (a token that does not read is
// 0; an integer beyond the 64-bit range is read as a float). String values in the "/Date(ms)/" form become date-time nodes;
// keys never do. A repeated key gives a second member. Nesting deeper
// than 1000 levels fails. Re-entrant; any number of threads.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "corekit/error.h"
#include "qvsvalue/qv_value.h"
#include "qvsvalue/tree_bounds.h"

namespace qvsvalue {

enum JsonErrType : uint8_t {
  kErrObjectEnd = 0,    // input ended inside an object or where a value had to start
  kErrArrayEnd = 1,     // input ended inside an array
  kErrKeyStart = 2,     // a member without its opening quote; an unterminated string
  kErrKeyEnd = 3,
  kErrStringStart = 4,
  kErrStringEnd = 5,
  kErrKeySeparator = 6,    // no colon after a key
  kErrValueSeparator = 7,  // neither a comma nor the closing bracket
  kErrUnknown = 8,         // a control byte in a string, bytes after the value, too deep
};

// The text of an error kind.
const char* String(JsonErrType t);

// A positioned failure: the window is the rest of the input from where
// the failing step began, the excerpt starts InvalidIndex bytes into it.
// Refers to the input; Error() makes the text that outlives it.
struct ErrorParseJson {
  JsonErrType Type = kErrUnknown;
  int64_t InvalidIndex = 0;
  std::string_view parseB;

  // "解析在数据%s处发生错误：%s" with the excerpt and the kind's text.
  std::string Error() const;
};

inline constexpr int kMaxJsonDepth = kMaxTreeDepth;

// Reads one value; only whitespace may follow it. With useArena the nodes
// come from a pooled arena whose root is the result (release it with
// FreeValue); a literal gives the shared constant and uses no arena. With
// share, texts without escapes refer to text, which must then outlive
// the tree. On failure no tree is returned.
std::pair<NodeRef, corekit::Error> NewValueFromJson(std::string_view text, bool useArena, bool share);

}  // namespace qvsvalue
