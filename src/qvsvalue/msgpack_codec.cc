// MessagePack into value trees and back. Integers read as 64-bit integer
// nodes (uint 64 above 2^63-1 wraps), float 32 and float 64 as float
// nodes of that width, str as strings, bin as byte strings, the timestamp
// extension as date-times (at the top level as a day-count float), other
// extensions as extension nodes of the type byte and the data; nil, true
// and false below the top are the shared constants. Maps take string
// keys (later keys may also be bin); a repeated key keeps the later
// value. The code 0xC1 ends the read without an error.
//
// The writer picks the shortest header for every length and integer,
// except that an extension of the timestamp type keeps a header under
// which it reads back as an extension; NaN and Inf nodes are written as
// float 64.
//
// Reading never looks past the input and nests at most 1000 deep.
#include "qvsvalue/msgpack_codec.h"

#include <bit>
#include <limits>

#include "QvCommonLib/date_time.h"
#include "QvCommonLib/number_parse.h"
#include "corekit/format.h"
#include "qvsvalue/codec_nodes.h"
#include "qvsvalue/qv_value.h"

namespace qvsvalue {

namespace {

constexpr const char* kErrReadCode = "msgpack: readCode Error";
constexpr const char* kErrInteger = "msgpack: parse integer error";
constexpr const char* kErrMapLength = "msgpack: parse Object length Error";
constexpr const char* kErrCode = "msgpack: invalidate msgpack code";
constexpr const char* kErrMapKey = "currently only string can be a map key";
constexpr const char* kErrDepth = "msgpack: nesting too deep";

constexpr uint8_t kTimestampType = 0xFF;  // the extension type -1
constexpr int64_t kNanosPerSecond = 1000000000;
constexpr uint64_t kLow34 = (uint64_t{1} << 34) - 1;

// Seconds and nanoseconds as nanoseconds since 1970, held at the range a
// date-time node can hold.
int64_t TimestampNanos(int64_t sec, uint64_t nsec) {
  const int64_t carry = static_cast<int64_t>(nsec / kNanosPerSecond);
  const int64_t rem = static_cast<int64_t>(nsec % kNanosPerSecond);
  int64_t carried;
  int64_t v;
  if (__builtin_add_overflow(sec, carry, &carried) || __builtin_mul_overflow(carried, kNanosPerSecond, &v) ||
      __builtin_add_overflow(v, rem, &v)) {
    return sec < 0 ? std::numeric_limits<int64_t>::min() : std::numeric_limits<int64_t>::max();
  }
  return v;
}

class MsgPackReader {
 public:
  MsgPackReader(std::string_view in, ValueCache* arena, bool share) : in_(in), arena_(arena), share_(share) {}

  // The top-level value into node.
  corekit::Error parseMsgPack2Value(QvValue* node) {
    uint8_t code;
    if (!Byte(&code)) return corekit::NewError(kErrReadCode);
    if (code == 0xC1) return corekit::Error();
    return Fill(code, node, true);
  }

 private:
  // One value into a new node; nil, true and false give the constants,
  // 0xC1 no node.
  corekit::Error parseMsgPackValue(NodeRef* out) {
    uint8_t code;
    if (!Byte(&code)) return corekit::NewError(kErrReadCode);
    switch (code) {
      case 0xC0: *out = NodeRef(SharedConstant(kNull)); return corekit::Error();
      case 0xC2: *out = NodeRef(SharedConstant(kFalse)); return corekit::Error();
      case 0xC3: *out = NodeRef(SharedConstant(kTrue)); return corekit::Error();
      case 0xC1: stopped_ = true; return corekit::Error();
      default: break;
    }
    NodeRef n = NewNode(arena_, kNull);
    corekit::Error err = Fill(code, n.get(), false);
    if (!err) *out = std::move(n);
    return err;
  }

  // The value of a code already read, into node (reset to its kind).
  corekit::Error Fill(uint8_t code, QvValue* node, bool top) {
    const MsgPackCode c{code};
    if (c.IsMap()) {
      node->Reset(kObject);
      return Nested(code, node, &MsgPackReader::parseMsgPackObject2v);
    }
    if (c.IsArray()) {
      node->Reset(kArray);
      return Nested(code, node, &MsgPackReader::parseMsgPackArray2V);
    }
    if (c.IsFixedNum()) {
      CodecAccess::SetScalar(node, kInt, static_cast<int8_t>(code));
      return corekit::Error();
    }
    if (c.IsInt()) return Integer(code, node);
    if (c.IsStr()) {
      std::string_view s;
      corekit::Error err = parseString(code, &s);
      if (!err) CodecAccess::SetBytes(node, kString, Keep(s));
      return err;
    }
    if (c.IsBin()) {
      size_t n;
      if (!parseLen(code, &n)) return corekit::NewError(kErrInteger);
      if (n > Left()) return Truncated("msgpack: binay data truncated,totalen=%d,realLen=%d", n);
      CodecAccess::SetBytes(node, kBinary, Keep(Take(n)));
      return corekit::Error();
    }
    if (c.IsExt()) return Extension(code, node, top);
    uint64_t bits;
    switch (code) {
      case 0xC0: node->Reset(kNull); return corekit::Error();
      case 0xC2: node->Reset(kFalse); return corekit::Error();
      case 0xC3: node->Reset(kTrue); return corekit::Error();
      case 0xCA:
        if (!Uint(4, &bits)) return corekit::NewError(kErrInteger);
        CodecAccess::SetScalar(node, kFloat32, static_cast<int64_t>(bits));
        return corekit::Error();
      case 0xCB:
        if (!Uint(8, &bits)) return corekit::NewError(kErrInteger);
        CodecAccess::SetScalar(node, kFloat64, static_cast<int64_t>(bits));
        return corekit::Error();
      default: return corekit::NewError(kErrCode);
    }
  }

  corekit::Error Integer(uint8_t code, QvValue* node) {
    // uint 8, 16, 32, 64 are 0xCC-0xCF, int 8 to 64 are 0xD0-0xD3.
    const bool sign = code >= 0xD0;
    const size_t width = size_t{1} << (code - (sign ? 0xD0 : 0xCC));
    uint64_t v;
    if (!Uint(width, &v)) return corekit::NewError(kErrInteger);
    if (sign && width < 8) {
      const int shift = 64 - static_cast<int>(width) * 8;
      v = static_cast<uint64_t>(static_cast<int64_t>(v << shift) >> shift);
    }
    CodecAccess::SetScalar(node, kInt, static_cast<int64_t>(v));
    return corekit::Error();
  }

  corekit::Error Extension(uint8_t code, QvValue* node, bool top) {
    size_t n = 0;
    corekit::Error err = parseExtLen(code, &n);
    if (err) return err;
    if (Left() < 1 || n > Left() - 1) return Truncated("msgpack: binay data truncated,totalen=%d,realLen=%d", n + 1);
    const uint8_t type = static_cast<uint8_t>(in_[pos_]);
    // A 96-bit timestamp has 12 data bytes; other lengths under its
    // code are kept as plain extensions.
    if (MsgPackCode{code}.IsTime(type) && (code != 0xC7 || n == 12)) {
      pos_++;
      const int64_t nanos = Timestamp(Take(n));
      if (top) {
        node->Reset(kFloat64);
        node->SetDouble(QvCommonLib::Time2DelphiTime(corekit::Time::FromUnixNano(nanos)));
      } else {
        CodecAccess::SetScalar(node, kDateTime, nanos);
      }
      return corekit::Error();
    }
    CodecAccess::SetBytes(node, kExt, Keep(Take(n + 1)));
    return corekit::Error();
  }

  // The data of a timestamp of 4, 8 or 12 bytes.
  static int64_t Timestamp(std::string_view d) {
    uint64_t sec;
    uint64_t nsec = 0;
    if (d.size() == 4) {
      sec = Big(d);
    } else if (d.size() == 8) {
      const uint64_t v = Big(d);
      nsec = v >> 34;
      sec = v & kLow34;
    } else {
      nsec = Big(d.substr(0, 4));
      sec = Big(d.substr(4));
    }
    return TimestampNanos(static_cast<int64_t>(sec), nsec);
  }

  using Filler = corekit::Error (MsgPackReader::*)(uint8_t code, QvValue* node);

  corekit::Error Nested(uint8_t code, QvValue* node, Filler fill) {
    if (depth_ >= kMaxCodecDepth) return corekit::NewError(kErrDepth);
    depth_++;
    corekit::Error err = (this->*fill)(code, node);
    depth_--;
    return err;
  }

  // Members into an empty object.
  corekit::Error parseMsgPackObject2v(uint8_t code, QvValue* obj) {
    size_t n = 0;
    corekit::Error err = parseMapLen(code, &n);
    if (err || n == 0) return err;
    if (Left() == 0) return corekit::NewError(kErrReadCode);
    if (!MsgPackCode{static_cast<uint8_t>(in_[pos_])}.IsStr()) return corekit::NewError(kErrMapKey);
    KeyedSlots slots(obj, arena_, share_);
    // Every entry takes at least two bytes, so the count needs no check.
    for (size_t i = 0; i < n && !stopped_; i++) {
      uint8_t kc;
      if (!Byte(&kc)) return corekit::NewError(kErrReadCode);
      if (!MsgPackCode{kc}.IsStr() && !MsgPackCode{kc}.IsBin()) return corekit::NewError(kErrMapLength);
      std::string_view key;
      if ((err = parseString(kc, &key))) return err;
      NodeRef v;
      if ((err = parseMsgPackValue(&v))) return err;
      if (v) slots.Put(key, std::move(v));
    }
    return corekit::Error();
  }

  // Elements into an empty array.
  corekit::Error parseMsgPackArray2V(uint8_t code, QvValue* arr) {
    size_t n;
    if (!parseArrLen(code, &n)) return corekit::NewError(kErrInteger);
    for (size_t i = 0; i < n && !stopped_; i++) {
      NodeRef v;
      corekit::Error err = parseMsgPackValue(&v);
      if (err) return err;
      if (v) arr->SetIndexValue(-1, v.get());
    }
    return corekit::Error();
  }

  // Lengths and counts: false when their bytes are missing.
  bool parseLen(uint8_t code, size_t* n) {
    if (MsgPackCode{code}.IsFixedStr()) return *n = code & 0x1F, true;
    const uint8_t first = MsgPackCode{code}.IsBin() ? 0xC4 : 0xD9;
    return Length(size_t{1} << (code - first), n);
  }

  corekit::Error parseMapLen(uint8_t code, size_t* n) {
    bool ok;
    if (code >= 0x80 && code <= 0x8F) {
      *n = code & 0x0F;
      ok = true;
    } else if (code == 0xDE || code == 0xDF) {
      ok = Length(code == 0xDE ? 2 : 4, n);
    } else {
      return corekit::NewError(kErrCode);
    }
    return ok ? corekit::Error() : corekit::NewError(kErrMapLength);
  }

  // REQUIRES: an array code.
  bool parseArrLen(uint8_t code, size_t* n) {
    if (code <= 0x9F) return *n = code & 0x0F, true;
    return Length(code == 0xDC ? 2 : 4, n);
  }

  // The data length of an ext item (its type byte not counted).
  corekit::Error parseExtLen(uint8_t code, size_t* n) {
    if (code >= 0xD4 && code <= 0xD8) {
      *n = size_t{1} << (code - 0xD4);
      return corekit::Error();
    }
    if (code < 0xC7 || code > 0xC9) return corekit::Errorf("msgpack: invalid code=%x decoding ext length", code);
    if (!Length(size_t{1} << (code - 0xC7), n)) return corekit::NewError(kErrInteger);
    return corekit::Error();
  }

  // A str or bin item's bytes, a view of the input.
  corekit::Error parseString(uint8_t code, std::string_view* s) {
    size_t n;
    if (!parseLen(code, &n)) return corekit::NewError(kErrInteger);
    if (n > Left()) return Truncated("msgpack: string data truncated,totalen=%d,realLen=%d", n);
    *s = Take(n);
    return corekit::Error();
  }

  corekit::Error Truncated(const char* format, size_t declared) const {
    return corekit::Errorf(format, static_cast<uint64_t>(declared), static_cast<uint64_t>(Left()));
  }

  static uint64_t Big(std::string_view b) {
    uint64_t v = 0;
    for (char c : b) v = (v << 8) | static_cast<uint8_t>(c);
    return v;
  }

  bool Uint(size_t width, uint64_t* v) {
    if (Left() < width) return false;
    *v = Big(Take(width));
    return true;
  }

  bool Length(size_t width, size_t* n) {
    uint64_t v;
    if (!Uint(width, &v)) return false;
    *n = static_cast<size_t>(v);
    return true;
  }

  bool Byte(uint8_t* c) {
    if (Left() == 0) return false;
    *c = static_cast<uint8_t>(in_[pos_++]);
    return true;
  }

  size_t Left() const { return in_.size() - pos_; }
  // REQUIRES: n <= Left().
  std::string_view Take(size_t n) {
    const std::string_view s = in_.substr(pos_, n);
    pos_ += n;
    return s;
  }
  QvText Keep(std::string_view s) const { return KeepText(s, arena_, share_); }

  const std::string_view in_;
  size_t pos_ = 0;
  ValueCache* const arena_;
  const bool share_;
  int depth_ = 0;
  bool stopped_ = false;  // 0xC1 met: the rest is dropped
};

void PutBig(std::string& dst, uint64_t v, int bytes) {
  for (int i = bytes - 1; i >= 0; i--) dst.push_back(static_cast<char>(v >> (8 * i)));
}

// A code followed by a length of 1, 2 or 4 bytes, the shortest that
// holds n; small fits in the code itself when given.
void PutHeader(std::string& dst, size_t n, uint8_t code8, uint8_t code16, uint8_t code32) {
  if (n <= 0xFF && code8 != 0) {
    dst.push_back(static_cast<char>(code8));
    PutBig(dst, n, 1);
  } else if (n <= 0xFFFF) {
    dst.push_back(static_cast<char>(code16));
    PutBig(dst, n, 2);
  } else {
    dst.push_back(static_cast<char>(code32));
    PutBig(dst, n, 4);
  }
}

void PutStr(std::string& dst, std::string_view s) {
  if (s.size() <= 31) {
    dst.push_back(static_cast<char>(0xA0 + s.size()));
  } else {
    PutHeader(dst, s.size(), 0xD9, 0xDA, 0xDB);
  }
  dst.append(s);
}

// Fix forms up to 15 entries, else 16 or 32-bit counts.
void PutCount(std::string& dst, size_t n, uint8_t fix, uint8_t code16, uint8_t code32) {
  if (n <= 15) {
    dst.push_back(static_cast<char>(fix + n));
  } else {
    PutHeader(dst, n, 0, code16, code32);
  }
}

void writeInt(std::string& dst, int64_t v) {
  if (v >= -32 && v <= 127) {
    dst.push_back(static_cast<char>(v));
  } else if (v < 0) {
    const int bytes = v >= INT8_MIN ? 1 : v >= INT16_MIN ? 2 : v >= INT32_MIN ? 4 : 8;
    dst.push_back(static_cast<char>(0xD0 + std::countr_zero(static_cast<unsigned>(bytes))));
    PutBig(dst, static_cast<uint64_t>(v), bytes);
  } else {
    const int bytes = v <= UINT8_MAX ? 1 : v <= UINT16_MAX ? 2 : v <= UINT32_MAX ? 4 : 8;
    dst.push_back(static_cast<char>(0xCC + std::countr_zero(static_cast<unsigned>(bytes))));
    PutBig(dst, static_cast<uint64_t>(v), bytes);
  }
}

// The header of an ext item with n data bytes, before its type byte. An
// item of the timestamp type that is no timestamp never takes a header
// that reads as one (fixext 4 and 8, ext 8 of 12 bytes).
void writeExtCode(std::string& dst, size_t n, bool timestampType) {
  if (timestampType && (n == 4 || n == 8 || n == 12)) {
    PutHeader(dst, n, n == 12 ? 0 : 0xC7, 0xC8, 0xC9);
    return;
  }
  switch (n) {
    case 1: dst.push_back('\xD4'); return;
    case 2: dst.push_back('\xD5'); return;
    case 4: dst.push_back('\xD6'); return;
    case 8: dst.push_back('\xD7'); return;
    case 16: dst.push_back('\xD8'); return;
    default: PutHeader(dst, n, 0xC7, 0xC8, 0xC9);
  }
}

void writeTime(std::string& dst, int64_t nanos) {
  int64_t sec = nanos / kNanosPerSecond;
  int64_t nsec = nanos % kNanosPerSecond;
  if (nsec < 0) {
    sec--;
    nsec += kNanosPerSecond;
  }
  const uint64_t usec = static_cast<uint64_t>(sec);
  if (nsec == 0 && sec >= 0 && usec <= UINT32_MAX) {
    dst.append("\xD6\xFF");
    PutBig(dst, usec, 4);
  } else if (sec >= 0 && usec <= kLow34) {
    dst.append("\xD7\xFF");
    PutBig(dst, (static_cast<uint64_t>(nsec) << 34) | usec, 8);
  } else {
    dst.append("\xC7\x0C\xFF");
    PutBig(dst, static_cast<uint64_t>(nsec), 4);
    PutBig(dst, usec, 8);
  }
}

void PutDouble(std::string& dst, double d) {
  dst.push_back('\xCB');
  PutBig(dst, std::bit_cast<uint64_t>(d), 8);
}

// depth: the containers around v.
void Value2MsgPack(const QvValue* v, std::string& dst, int depth = 0) {
  if (v == nullptr || BeyondDepth(v, depth)) {
    dst.push_back('\xC0');
    return;
  }
  switch (v->Type()) {
    case kObject:
      PutCount(dst, v->Members().strkvs.size(), 0x80, 0xDE, 0xDF);
      for (const strkv& kv : v->Members().strkvs) {
        PutStr(dst, kv.K.view());
        Value2MsgPack(kv.V.get(), dst, depth + 1);
      }
      break;
    case kArray: {
      const int64_t n = v->Count();
      PutCount(dst, static_cast<size_t>(n), 0x90, 0xDC, 0xDD);
      for (int64_t i = 0; i < n; i++) Value2MsgPack(v->ValueByIndex(i), dst, depth + 1);
      break;
    }
    case kString:
    case kRawString: PutStr(dst, CodecAccess::Bytes(v)); break;
    case kInt: writeInt(dst, CodecAccess::Slot(v)); break;
    case kFloat32:
      dst.push_back('\xCA');
      PutBig(dst, static_cast<uint32_t>(CodecAccess::Slot(v)), 4);
      break;
    case kFloat64: PutDouble(dst, v->Double()); break;
    case kNaN: PutDouble(dst, QvCommonLib::NaNValue); break;
    case kInf: PutDouble(dst, QvCommonLib::PositiveInf); break;
    case kDateTime: writeTime(dst, CodecAccess::Slot(v)); break;
    case kBinary:
      PutHeader(dst, v->Binary().size(), 0xC4, 0xC5, 0xC6);
      dst.append(v->Binary());
      break;
    case kExt: {
      // An extension without bytes has no type either: type 0, no data.
      const std::string_view all = CodecAccess::Bytes(v);
      const bool timestampType = !all.empty() && static_cast<uint8_t>(all[0]) == kTimestampType;
      writeExtCode(dst, all.empty() ? 0 : all.size() - 1, timestampType);
      if (all.empty()) dst.push_back('\0');
      dst.append(all);
      break;
    }
    case kTrue: dst.push_back('\xC3'); break;
    case kFalse: dst.push_back('\xC2'); break;
    default: dst.push_back('\xC0'); break;
  }
}

}  // namespace

corekit::Error QvValue::LoadFromMsgPack(std::string_view data, bool share) {
  if (ReadOnly()) return corekit::Error();
  Clear();
  if (data.empty()) return corekit::Error();
  return MsgPackReader(data, ownercache, share).parseMsgPack2Value(this);
}

void QvValue::ToMsgPack(std::string& dst) const { Value2MsgPack(this, dst); }

}  // namespace qvsvalue
