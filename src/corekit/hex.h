// Hexadecimal texts of bytes and addresses. Thread-safe.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace corekit {

// Whether c is 0-9, A-F or a-f.
bool IsHexChar(char c);
// The value 0-15 of a hexadecimal digit (0 for any other character).
uint8_t HexValue(char c);

// Bytes of a hexadecimal text: blanks, tabs, CR and LF are removed first,
// reading stops at the first pair that is not two hexadecimal digits and an
// odd last digit is ignored.
std::string HexStrToBuf(std::string_view text);

// Hands each byte of a hexadecimal text (blanks, CR and LF removed, tabs
// kept) to visit until a pair is not hexadecimal or visit returns false;
// returns how many bytes were handed over, the refused one included.
int64_t RangeByteFromHexStr(std::string_view text, const std::function<bool(uint8_t)>& visit);

// Each byte as two uppercase digits followed by sep (also after the last);
// the first n bytes when n > 0, all otherwise.
std::string BufToHexStr(std::string_view buf, int64_t n, std::string_view sep);

// "0x" and the address in lowercase hexadecimal: a key that is unique while
// the object lives.
std::string ObjectHexAddr(const void* object);

}  // namespace corekit
