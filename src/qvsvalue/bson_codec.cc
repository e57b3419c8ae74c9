// BSON documents into value trees and back.
//
// Element types and nodes: double 0x01 and float nodes; string 0x02;
// document 0x03 and array 0x04; binary 0x05 (subtype 2 a byte string of
// its inner bytes, other subtypes an extension node of sub-type 5 holding
// the subtype byte and the data); ObjectId 0x07 and decimal128 0x13 as
// byte strings of sub-type 7 and 19; boolean 0x08 as the element's own
// true or false node; UTC datetime 0x09 as a date-time node (milliseconds
// kept); int32 0x10 and int64 0x12 as integers (written back as int32
// when they fit); timestamp 0x11 as an integer of sub-type 17; undefined,
// null, max key and min key as null. Other element types are refused.
// NaN and Inf nodes are written as doubles.
//
// A repeated name leaves one member holding the later value. Reading
// never looks past the input, and documents nest at most 1000 deep.
#include <bit>
#include <charconv>
#include <cstring>
#include <limits>

#include "QvCommonLib/number_parse.h"
#include "qvsvalue/codec_nodes.h"
#include "qvsvalue/qv_value.h"

namespace qvsvalue {

namespace {

constexpr const char* kErrSize = "BSONDocument size invalidate";
constexpr const char* kErrFormat = "invalidate bson format";
constexpr const char* kErrIndex = "invalidate bson Array index";

constexpr uint8_t kTypeTimestamp = 0x11;
constexpr uint8_t kBinarySubtype = 5;  // extension sub-type of binary elements
constexpr int64_t kNanosPerMilli = 1000000;

uint32_t Load32(std::string_view s, size_t at) {
  uint32_t v;
  std::memcpy(&v, s.data() + at, 4);
  return v;
}

uint64_t Load64(std::string_view s, size_t at) {
  uint64_t v;
  std::memcpy(&v, s.data() + at, 8);
  return v;
}

void Put32(std::string& dst, uint32_t v) { dst.append(reinterpret_cast<const char*>(&v), 4); }
void Put64(std::string& dst, uint64_t v) { dst.append(reinterpret_cast<const char*>(&v), 8); }

// Milliseconds as nanoseconds, held at the 64-bit range (a date-time
// node spans about 292 years either side of 1970).
int64_t MilliToNanos(int64_t ms) {
  constexpr int64_t kMax = std::numeric_limits<int64_t>::max() / kNanosPerMilli;
  if (ms > kMax) return std::numeric_limits<int64_t>::max();
  if (ms < -kMax) return std::numeric_limits<int64_t>::min();
  return ms * kNanosPerMilli;
}

class BsonReader {
 public:
  BsonReader(ValueCache* arena, bool share) : arena_(arena), share_(share) {}

  // The document whose length field starts data into node; *declared is
  // its declared length.
  corekit::Error parseBsonDocument(std::string_view data, QvValue* node, bool isArray, size_t* declared) {
    if (data.size() < 5) return corekit::NewError(kErrSize);
    const size_t len = Load32(data, 0);
    if (len < 5 || data.size() < len) return corekit::NewError(kErrSize);
    *declared = len;
    if (depth_ >= kMaxCodecDepth) return corekit::NewError(kErrFormat);
    depth_++;
    corekit::Error err = Elements(data, len, node, isArray);
    depth_--;
    return err;
  }

 private:
  corekit::Error Elements(std::string_view data, size_t len, QvValue* node, bool isArray) {
    // An object target is filled through a key index; an array target
    // takes decimal names as positions the way the member setter does.
    const bool keyed = !isArray && node->Type() != kArray && !node->ReadOnly();
    if (keyed && node->Type() != kObject) node->Reset(kObject);
    KeyedSlots slots(node, arena_, share_);
    size_t off = 4;
    while (off < len) {
      if (off == len - 1 && data[off] == 0) break;
      const uint8_t type = static_cast<uint8_t>(data[off]);
      const size_t zero = data.find('\0', off + 1);
      if (zero == std::string_view::npos) return corekit::NewError(kErrFormat);
      const std::string_view name = data.substr(off + 1, zero - off - 1);
      const ValueType kind = type == 0x03 ? kObject : type == 0x04 ? kArray : kNull;
      NodeRef slot;
      if (isArray) {
        int64_t i;
        if (!QvCommonLib::TryParseInt64(name, &i)) return corekit::NewError(kErrIndex);
        slot = node->SetIndexCached(i, kind, arena_);
        slot->Reset(kind);
      } else if (keyed) {
        slot = slots.Slot(name, kind);
      } else {
        slot = node->SetKeyCached(name, kind, arena_);
        slot->Reset(kind);
      }
      const std::string_view rest = data.substr(zero + 1);
      size_t used = 0;
      corekit::Error err = kind == kNull ? parseValue(type, rest, slot.get(), &used)
                                         : parseBsonDocument(rest, slot.get(), kind == kArray, &used);
      if (err) return err;
      off = zero + 1 + used;
    }
    return corekit::Error();
  }

  // One element value of the type at the start of rest; *used is the
  // number of bytes it takes.
  corekit::Error parseValue(uint8_t type, std::string_view rest, QvValue* node, size_t* used) {
    const size_t fixed = FixedSize(type);
    if (fixed == kVariable) return Variable(type, rest, node, used);
    if (fixed == kUnknown || rest.size() < fixed) return corekit::NewError(kErrFormat);
    *used = fixed;
    switch (type) {
      case 0x01: CodecAccess::SetScalar(node, kFloat64, static_cast<int64_t>(Load64(rest, 0))); break;
      case 0x07: CodecAccess::SetBytes(node, kBinary, Keep(rest.substr(0, 12)), kBinObjectId); break;
      case 0x08: node->Reset(rest[0] == 1 ? kTrue : kFalse); break;
      case 0x09: CodecAccess::SetScalar(node, kDateTime, MilliToNanos(static_cast<int64_t>(Load64(rest, 0)))); break;
      case 0x10: CodecAccess::SetScalar(node, kInt, static_cast<int32_t>(Load32(rest, 0))); break;
      case 0x11: CodecAccess::SetScalar(node, kInt, static_cast<int64_t>(Load64(rest, 0)), kTypeTimestamp); break;
      case 0x12: CodecAccess::SetScalar(node, kInt, static_cast<int64_t>(Load64(rest, 0))); break;
      case 0x13: CodecAccess::SetBytes(node, kBinary, Keep(rest.substr(0, 16)), kBinDecimal128); break;
      default: node->Reset(kNull); break;
    }
    return corekit::Error();
  }

  static constexpr size_t kVariable = SIZE_MAX;
  static constexpr size_t kUnknown = SIZE_MAX - 1;

  static size_t FixedSize(uint8_t type) {
    switch (type) {
      case 0x02:
      case 0x05: return kVariable;
      case 0x07: return 12;
      case 0x08: return 1;
      case 0x10: return 4;
      case 0x01:
      case 0x09:
      case 0x11:
      case 0x12: return 8;
      case 0x13: return 16;
      case 0x06:
      case 0x0A:
      case 0x7F:
      case 0xFF: return 0;
      default: return kUnknown;
    }
  }

  // Strings and binaries: a length field and that many bytes.
  corekit::Error Variable(uint8_t type, std::string_view rest, QvValue* node, size_t* used) {
    if (rest.size() < 4) return corekit::NewError(kErrFormat);
    const size_t len = Load32(rest, 0);
    if (type == 0x02) {
      // The length counts the terminating zero.
      if (len < 1 || len > rest.size() - 4) return corekit::NewError(kErrFormat);
      CodecAccess::SetBytes(node, kString, Keep(rest.substr(4, len - 1)));
      *used = len + 4;
      return corekit::Error();
    }
    if (rest.size() < 5) return corekit::NewError(kErrFormat);
    if (rest[4] == 0x02) {
      // The old binary form: the data carries a length of its own.
      if (rest.size() < 9) return corekit::NewError(kErrFormat);
      const size_t inner = Load32(rest, 5);
      if (inner > rest.size() - 9) return corekit::NewError(kErrFormat);
      CodecAccess::SetBytes(node, kBinary, Keep(rest.substr(9, inner)));
      *used = inner + 9;
      return corekit::Error();
    }
    if (len > rest.size() - 5) return corekit::NewError(kErrFormat);
    CodecAccess::SetBytes(node, kExt, Keep(rest.substr(4, len + 1)), kBinarySubtype);
    *used = len + 5;
    return corekit::Error();
  }

  QvText Keep(std::string_view s) const { return KeepText(s, arena_, share_); }

  ValueCache* const arena_;
  const bool share_;
  int depth_ = 0;
};

uint8_t writeBsonElementType(const QvValue* v) {
  if (v == nullptr) return 0x0A;
  switch (v->Type()) {
    case kObject: return 0x03;
    case kArray: return 0x04;
    case kString:
    case kRawString: return 0x02;
    case kInt: {
      if (v->ExtType() == kTypeTimestamp) return 0x11;
      const int64_t i = CodecAccess::Slot(v);
      return i == static_cast<int32_t>(i) ? 0x10 : 0x12;
    }
    case kFloat32:
    case kFloat64:
    case kNaN:
    case kInf: return 0x01;
    case kDateTime: return 0x09;
    // Only the byte-string sub-types with a fixed size have element types
    // of their own; any other sub-type would name an unrelated element.
    case kBinary: return v->ExtType() == kBinObjectId ? 0x07 : v->ExtType() == kBinDecimal128 ? 0x13 : 0x05;
    case kExt: return 0x05;
    case kTrue:
    case kFalse: return 0x08;
    default: return 0x0A;
  }
}

// Fixed-size bytes, zero-padded when the node holds fewer.
void PutFixed(std::string& dst, std::string_view bytes, size_t n) {
  dst.append(bytes.substr(0, n));
  if (bytes.size() < n) dst.append(n - bytes.size(), '\0');
}

void PutBinary(std::string& dst, uint8_t subtype, std::string_view data) {
  Put32(dst, static_cast<uint32_t>(data.size()));
  dst.push_back(static_cast<char>(subtype));
  dst.append(data);
}

void writeObjBsonValue(QvValue* obj, std::string& dst, int depth);
void writeArrayBsonValue(QvValue* arr, std::string& dst, int depth);

void writeSimpleBsonValue(QvValue* v, std::string& dst) {
  if (v == nullptr) return;
  switch (v->Type()) {
    case kRawString:
      v->StringDef("");
      [[fallthrough]];
    case kString: {
      const std::string_view s = CodecAccess::Bytes(v);
      Put32(dst, static_cast<uint32_t>(s.size() + 1));
      dst.append(s);
      dst.push_back('\0');
      break;
    }
    case kInt: {
      const int64_t i = CodecAccess::Slot(v);
      if (writeBsonElementType(v) == 0x10) {
        Put32(dst, static_cast<uint32_t>(i));
      } else {
        Put64(dst, static_cast<uint64_t>(i));
      }
      break;
    }
    case kFloat32:
    case kFloat64: Put64(dst, std::bit_cast<uint64_t>(v->Double())); break;
    case kNaN: Put64(dst, std::bit_cast<uint64_t>(QvCommonLib::NaNValue)); break;
    case kInf: Put64(dst, std::bit_cast<uint64_t>(QvCommonLib::PositiveInf)); break;
    case kDateTime: Put64(dst, static_cast<uint64_t>(CodecAccess::Slot(v) / kNanosPerMilli)); break;
    case kBinary:
      if (v->ExtType() == kBinObjectId) {
        PutFixed(dst, v->Binary(), 12);
      } else if (v->ExtType() == kBinDecimal128) {
        PutFixed(dst, v->Binary(), 16);
      } else {
        PutBinary(dst, 0, v->Binary());
      }
      break;
    case kExt: {
      const std::string_view all = CodecAccess::Bytes(v);
      if (v->ExtType() == kBinarySubtype && !all.empty()) {
        PutBinary(dst, static_cast<uint8_t>(all[0]), all.substr(1));
      } else {
        PutBinary(dst, 0, all);
      }
      break;
    }
    case kTrue: dst.push_back('\1'); break;
    case kFalse: dst.push_back('\0'); break;
    default: break;
  }
}

// depth: the documents around the element.
void writeElement(std::string_view key, QvValue* v, std::string& dst, int depth) {
  if (BeyondDepth(v, depth)) v = nullptr;
  dst.push_back(static_cast<char>(writeBsonElementType(v)));
  // A name ends at its first zero byte, so that is all of it a reader sees.
  dst.append(key.substr(0, key.find('\0')));
  dst.push_back('\0');
  if (v != nullptr && v->Type() == kObject) {
    writeObjBsonValue(v, dst, depth + 1);
  } else if (v != nullptr && v->Type() == kArray) {
    writeArrayBsonValue(v, dst, depth + 1);
  } else {
    writeSimpleBsonValue(v, dst);
  }
}

// The length field is patched once the document's end is known.
template <class F>
void writeDocument(std::string& dst, F&& elements) {
  const size_t start = dst.size();
  dst.append(4, '\0');
  elements();
  dst.push_back('\0');
  const uint32_t len = static_cast<uint32_t>(dst.size() - start);
  std::memcpy(dst.data() + start, &len, 4);
}

void writeObjBsonValue(QvValue* obj, std::string& dst, int depth) {
  writeDocument(dst, [&] {
    for (const strkv& kv : obj->Members().strkvs) writeElement(kv.K.view(), kv.V.get(), dst, depth);
  });
}

void writeArrayBsonValue(QvValue* arr, std::string& dst, int depth) {
  writeDocument(dst, [&] {
    const int64_t n = arr->Count();
    char name[24];
    for (int64_t i = 0; i < n; i++) {
      const char* end = std::to_chars(name, name + sizeof name, i).ptr;
      writeElement(std::string_view(name, end - name), arr->ValueByIndex(i), dst, depth);
    }
  });
}

}  // namespace

corekit::Error QvValue::LoadFromBson(std::string_view data, bool share) {
  if (ReadOnly()) return corekit::Error();
  Clear();
  if (data.empty()) return corekit::Error();
  size_t declared;
  return BsonReader(ownercache, share).parseBsonDocument(data, this, false, &declared);
}

void QvValue::ToBson(std::string& dst) {
  if (DataType == kObject) {
    writeObjBsonValue(this, dst, 1);
  } else if (DataType == kArray) {
    writeArrayBsonValue(this, dst, 1);
  } else {
    writeSimpleBsonValue(this, dst);
  }
}

}  // namespace qvsvalue
