// The growable byte buffer shared by corekit::BytesBuilder and
// utils::BytesBuilder: text, fixed-width integers in either byte order, and
// bit fields (see corekit/bit_access.h) in one type. Derived is the builder
// type that chaining operations return.
//
// One thread at a time; callers that share a builder lock around it.
// Bytes() and Buff() are views of the storage, valid until the next write
// that grows it. Misuse (ranges past the content, a negative Grow, writing
// through a copy of a written builder) throws.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "corekit/bit_access.h"
#include "corekit/error.h"
#include "corekit/format.h"

namespace corekit {

// The copy guard's failure text.
extern const char* const kBytesBuilderCopiedText;

// True when b occurs in set.
bool CheckByteIn(uint8_t b, std::string_view set);

// bytes without its trailing bytes that occur in set.
std::string_view TrimRightBytes(std::string_view bytes, std::string_view set);

template <class Derived>
class BasicBytesBuilder {
 public:
  BasicBytesBuilder() = default;
  // A copy holds the same content and the original's guard, so writing
  // through a copy of a written builder throws instead of forking it.
  BasicBytesBuilder(const BasicBytesBuilder& o);
  BasicBytesBuilder& operator=(const BasicBytesBuilder& o);
  // A move hands the storage (and ownership) over; the source is reset.
  BasicBytesBuilder(BasicBytesBuilder&& o) noexcept;
  BasicBytesBuilder& operator=(BasicBytesBuilder&& o) noexcept;
  ~BasicBytesBuilder() = default;

  // Access and search (no guard).
  std::string_view Bytes() const { return {buf.get(), len}; }
  std::string String() const { return std::string(Bytes()); }
  int64_t Len() const { return static_cast<int64_t>(len); }
  int64_t Cap() const { return static_cast<int64_t>(cap); }
  uint8_t Byte(int64_t pos) const;
  // count 0: start to the length; else start + count must fit the capacity
  // (bytes past the length are returned as the storage holds them).
  std::string_view Buff(int64_t start, int64_t count) const;
  // Bytes start to end - 1; end must fit the capacity.
  std::string_view BuffEx(int64_t start, int64_t end) const;
  std::string_view BuffTrimRight(int64_t start, int64_t count, std::string_view set) const;
  int64_t Index(int64_t start, std::string_view seq) const;
  int64_t IndexByte(int64_t start, uint8_t b) const;
  // The predicate gets each UTF-8 character (U+FFFD for an invalid byte).
  int64_t IndexFunc(int64_t start, const std::function<bool(int32_t)>& pred) const;
  bool HasSuffix(std::string_view seq) const;
  std::string CloneBuf() const { return String(); }
  Derived Clone() const;
  std::string StatusString() const;
  std::string HexString(std::string_view sep) const;
  std::string BufAsHexStr(int64_t start, int64_t count, std::string_view sep) const;
  std::string Base64String() const;
  std::string Str2FixedBytes(std::string_view text, int64_t n) const;
  uint16_t Uint16_BE(int64_t pos) const;
  uint32_t Uint32_BE(int64_t pos) const;
  uint64_t Uint64_BE(int64_t pos) const;
  uint16_t Uint16_LE(int64_t pos) const;
  uint32_t Uint32_LE(int64_t pos) const;
  // Bit fields of the content from byte start on; start must not pass the
  // length and the field must lie inside the content.
  // Inline: frame codecs call these once per field.
  uint64_t GetBitU64(int64_t start, int64_t p, int64_t w) const { return corekit::GetBitU64(from(start), p, w); }
  uint32_t GetBitU(int64_t start, int64_t p, int64_t w) const { return corekit::GetBitU(from(start), p, w); }
  uint16_t GetBitU16(int64_t start, int64_t p, int64_t w) const { return static_cast<uint16_t>(GetBitU(start, p, w)); }
  int64_t GetBitUAsInt(int64_t start, int64_t p, int64_t w) const { return GetBitU(start, p, w); }
  int64_t GetBitI(int64_t start, int64_t p, int64_t w) const { return corekit::GetBitI32(from(start), p, w); }
  Error SaveToFile(const std::string& path) const;

  // Capacity and reset.
  void Grow(int64_t n);
  // Appends zero bytes until the length is at least start + n.
  void CheckSize(int64_t start, int64_t n);
  void Reset();
  void Cleanup() { len = 0; }
  Derived& CopyFrom(const BasicBytesBuilder& o);

  // Appending (guarded).
  std::pair<int64_t, Error> Write(std::string_view bytes);
  void WriteBytes(std::initializer_list<uint8_t> bytes);
  Error WriteByte(uint8_t b);
  std::pair<int64_t, Error> WriteRune(int32_t r);
  std::pair<int64_t, Error> WriteString(std::string_view text);
  Derived& AppendStr(std::string_view text);
  Derived& AppendLine(std::string_view text);
  Derived& AppendStrs(std::initializer_list<std::string_view> texts);
  Derived& AppendStrsWithSpliter(std::string_view sep, std::initializer_list<std::string_view> texts);
  Derived& AppendIfNotEmpty(std::string_view text);
  void AppendBuilder(const BasicBytesBuilder& o) { append(o.Bytes()); }
  template <class... T>
  Derived& Appendf(std::string_view format, T&&... args) {
    return AppendStr(Sprintf(format, std::forward<T>(args)...));
  }
  template <class... T>
  Derived& Appendf_PrefixFixed(int64_t width, std::string_view pad, std::string_view format,
                               T&&... args) {
    return AppendStrPrefixForWidth(Sprintf(format, std::forward<T>(args)...), width, pad);
  }
  Derived& AppendStrPrefixForWidth(std::string_view text, int64_t width, std::string_view pad);
  Derived& AppendFixedStr(std::string_view text, int64_t width, std::string_view pad);
  // Exactly width bytes: the text cut or padded behind.
  Derived& AppendStrSuffixForWidth(std::string_view text, int64_t width, std::string_view pad);
  Derived& AppendFixedStrWithZeroByte(std::string_view text, int64_t n);
  // A right-aligned fixed-point field; all blanks for 0 when blankZero.
  Derived& AppendRinexV(double v, int64_t decimals, int64_t width, bool blankZero);
  std::pair<int64_t, Error> AppendBufFromBase64Str(std::string_view text);
  // Appends the bytes a hexadecimal text spells (blanks, CR, LF skipped),
  // at most max of them when max > 0; returns how many.
  int64_t WriteWithHexStr(std::string_view text, int64_t max);
  Derived& WriteUInt16_LE(uint16_t v);
  Derived& WriteUInt32_LE(uint32_t v);
  Derived& WriteUInt16_BE(uint16_t v);
  Derived& WriteUInt32_BE(uint32_t v);
  Derived& WriteUInt64_BE(uint64_t v);
  Derived& UInt64_BE(uint64_t v) { return WriteUInt64_BE(v); }

  // Editing in place (guarded).
  // Overwrites from pos as far as the content reaches and appends the rest;
  // a pos at or past the length appends.
  Derived& Replace(int64_t pos, std::string_view bytes);
  Derived& ReplaceUInt16_LE(int64_t pos, uint16_t v);
  Derived& ReplaceUInt32_LE(int64_t pos, uint32_t v);
  Derived& ReplaceUInt16_BE(int64_t pos, uint16_t v);
  Derived& ReplaceUInt32_BE(int64_t pos, uint32_t v);
  uint8_t ByteOr(int64_t pos, uint8_t b);
  Derived& InsertByte(int64_t pos, uint8_t b);
  Derived& Insert(int64_t pos, std::string_view bytes);
  // Removes count bytes at pos, or cuts at pos when they reach the end.
  Derived& Delete(int64_t pos, int64_t count);
  Derived& Delete2End(int64_t pos);

  // Bit-field writers (no guard, no growth: reserve with CheckSize first).
  void SetBitU64(int64_t start, int64_t p, int64_t w, uint64_t v) { corekit::SetBitU64(mutableFrom(start), p, w, v); }
  void SetBitU32(int64_t start, int64_t p, int64_t w, uint32_t v) { SetBitU64(start, p, w, v); }
  void SetBitU16(int64_t start, int64_t p, int64_t w, uint16_t v) { SetBitU64(start, p, w, v); }
  void SetBitU8(int64_t start, int64_t p, int64_t w, uint8_t v) { SetBitU64(start, p, w, v); }
  void SetBitI64(int64_t start, int64_t p, int64_t w, int64_t v) { corekit::SetBitI64(mutableFrom(start), p, w, v); }
  void SetBitI32(int64_t start, int64_t p, int64_t w, int32_t v) { SetBitI64(start, p, w, v); }
  void SetBitI16(int64_t start, int64_t p, int64_t w, int16_t v) { SetBitI64(start, p, w, v); }

 protected:
  // Throws when this builder is a copy of a written one.
  void copyCheck();
  // Guarded raw append for the derived builders.
  void append(std::string_view bytes);

 private:
  Derived& self() { return static_cast<Derived&>(*this); }
  void reserve(size_t total);     // amortised growth to hold total bytes
  void realloc(size_t capacity);  // exact new capacity, content kept
  [[noreturn]] void throwStart(int64_t start) const;
  // The content from start; throws when start passes the length.
  std::string_view from(int64_t start) const {
    if (start < 0 || static_cast<size_t>(start) > len) [[unlikely]] throwStart(start);
    return {buf.get() + start, len - static_cast<size_t>(start)};
  }
  std::span<char> mutableFrom(int64_t start) {
    from(start);
    return {buf.get() + start, len - static_cast<size_t>(start)};
  }
  uint64_t readInt(int64_t pos, int n, bool be) const;
  static std::string intBytes(uint64_t v, int n, bool be);
  bool aliases(std::string_view bytes) const;  // bytes point into the storage

  const void* addr = nullptr;  // the copy guard: this builder once written
  std::unique_ptr<char[]> buf;  // zeroed past the content unless cut back
  size_t len = 0;
  size_t cap = 0;
};

}  // namespace corekit
