// Numbers read from text with a caller's default. Nothing is trimmed: a
// blank around the number makes the text unreadable. Thread-safe (no state).
#pragma once

#include <string_view>

#include "corekit/text_convert.h"

namespace utils {

// StrToIntDef(text, def): signed decimal 64-bit integer, else def.
// StrToInt64Def: the same; a text that is not decimal but starts with "0x"
// (lower-case x) has the rest read as hexadecimal. StrToInt8Def:
// StrToInt64Def cut to its low 8 bits. StrToFloat64Def: a 64-bit float.
using corekit::StrToFloat64Def;
using corekit::StrToInt64Def;
using corekit::StrToInt8Def;
using corekit::StrToIntDef;

// The text as a 32-bit float, else def (also when out of its range).
float StrToFloat32Def(std::string_view text, float def);

}  // namespace utils
