// MessagePack code bytes by format family. The reader and writer are
// QvValue::LoadFromMsgPack and QvValue::ToMsgPack (msgpack_codec.cc).
#pragma once

#include <cstdint>

namespace qvsvalue {

struct MsgPackCode {
  uint8_t c;

  // Positive and negative fixint.
  bool IsFixedNum() const { return c <= 0x7F || c >= 0xE0; }
  // The fixints and uint 8 to int 64.
  bool IsInt() const { return IsFixedNum() || (c >= 0xCC && c <= 0xD3); }
  bool IsMap() const { return (c >= 0x80 && c <= 0x8F) || c == 0xDE || c == 0xDF; }
  bool IsArray() const { return (c >= 0x90 && c <= 0x9F) || c == 0xDC || c == 0xDD; }
  bool IsFixedStr() const { return c >= 0xA0 && c <= 0xBF; }
  bool IsStr() const { return IsFixedStr() || (c >= 0xD9 && c <= 0xDB); }
  bool IsBin() const { return c >= 0xC4 && c <= 0xC6; }
  // fixext 1 to 16 and ext 8, 16, 32.
  bool IsExt() const { return (c >= 0xD4 && c <= 0xD8) || (c >= 0xC7 && c <= 0xC9); }
  // The timestamp extension (type -1) in its 32, 64 and 96-bit codes.
  bool IsTime(uint8_t extType) const { return extType == 0xFF && (c == 0xD6 || c == 0xD7 || c == 0xC7); }
};

}  // namespace qvsvalue
