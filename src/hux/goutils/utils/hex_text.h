// Hexadecimal texts and numbers written in other bases. Thread-safe (no
// state).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "corekit/digest.h"
#include "corekit/hex.h"

namespace utils {

// BufToHexStr(bytes, n, sep): each byte as two upper-case digits followed by
// sep (also after the last); only the first n bytes when n > 0.
using corekit::BufToHexStr;

// RangeByteFromHexStr(text, visitor): drops blanks, CR and LF, then passes
// each pair of hexadecimal digits as a byte until a pair is not hexadecimal,
// one digit is left over or the visitor returns false. Returns the number of
// bytes passed, the refused one included.
using corekit::RangeByteFromHexStr;

// MD5Buf(bytes): the MD5 digest as 32 lower-case hexadecimal digits.
using corekit::MD5Buf;

// "0"-"9", "a"-"f", "A"-"F".
bool IsHexChar(char32_t c);

// 0-9 for digits, 10-15 for "a"-"f"; any other character gives its code
// minus 55 ("A"-"F" give 10-15). Callers test IsHexChar first.
int64_t HexValue(char32_t c);

// Two upper-case hexadecimal digits per byte, no separator.
std::string Binary2Hex(std::string_view bytes);

// The text read as hexadecimal digits with HexValue, most significant first.
int64_t HexToInt(std::string_view text);

// The digits of number in base (2 to 16), from "0123456789ABCDEF", filled
// with "0" in front up to width; "ERROR" when they do not fit, the number
// is negative or the base is out of range. 0 gives only the fill.
std::string DecimalToAny(int64_t number, int64_t base, int64_t width);

}  // namespace utils
