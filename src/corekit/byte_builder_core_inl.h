// Definitions of BasicBytesBuilder. Included only by the .cc files that
// instantiate the builders (corekit and utils), so that every other user
// compiles against the declarations alone.
#pragma once

#include <algorithm>
#include <cstring>
#include <functional>
#include <stdexcept>

#include "corekit/bit_access.h"
#include "corekit/byte_builder_core.h"
#include "corekit/files.h"
#include "corekit/hex.h"
#include "corekit/text_trim.h"
#include "corekit/utf8.h"

namespace corekit::builder_detail {

[[noreturn]] void ThrowRange(const char* op, int64_t a, int64_t b, size_t limit);
std::string HexJoin(std::string_view bytes, std::string_view sep);
std::string Base64Encode(std::string_view bytes);
std::pair<std::string, Error> Base64Decode(std::string_view text);
void PutBE(char* out, uint64_t v, int n);
void PutLE(char* out, uint64_t v, int n);
uint64_t GetBE(const char* in, int n);
uint64_t GetLE(const char* in, int n);

}  // namespace corekit::builder_detail

namespace corekit {

template <class D>
BasicBytesBuilder<D>::BasicBytesBuilder(const BasicBytesBuilder& o)
    : addr(o.addr), buf(o.cap ? new char[o.cap] : nullptr), len(o.len), cap(o.cap) {
  if (cap) std::memcpy(buf.get(), o.buf.get(), cap);
}

template <class D>
BasicBytesBuilder<D>& BasicBytesBuilder<D>::operator=(const BasicBytesBuilder& o) {
  if (this != &o) *this = BasicBytesBuilder(o);
  return *this;
}

template <class D>
BasicBytesBuilder<D>::BasicBytesBuilder(BasicBytesBuilder&& o) noexcept
    : addr(o.addr == &o ? this : o.addr), buf(std::move(o.buf)), len(o.len), cap(o.cap) {
  o.Reset();
}

template <class D>
BasicBytesBuilder<D>& BasicBytesBuilder<D>::operator=(BasicBytesBuilder&& o) noexcept {
  if (this != &o) {
    addr = o.addr == &o ? this : o.addr;
    buf = std::move(o.buf);
    len = o.len;
    cap = o.cap;
    o.Reset();
  }
  return *this;
}

template <class D>
void BasicBytesBuilder<D>::copyCheck() {
  if (addr == nullptr) {
    addr = this;
  } else if (addr != this) {
    throw std::logic_error(kBytesBuilderCopiedText);
  }
}

template <class D>
void BasicBytesBuilder<D>::realloc(size_t capacity) {
  std::unique_ptr<char[]> nb(new char[capacity]());
  if (len) std::memcpy(nb.get(), buf.get(), len);
  buf = std::move(nb);
  cap = capacity;
}

template <class D>
void BasicBytesBuilder<D>::reserve(size_t total) {
  if (total > cap) realloc(std::max(total, 2 * cap));
}

template <class D>
void BasicBytesBuilder<D>::append(std::string_view bytes) {
  copyCheck();
  if (bytes.empty()) return;
  const size_t need = len + bytes.size();
  if (need > cap) {
    // Copy before the old storage goes: bytes may point into it.
    const size_t capacity = std::max(need, 2 * cap);
    std::unique_ptr<char[]> nb(new char[capacity]());
    if (len) std::memcpy(nb.get(), buf.get(), len);
    std::memcpy(nb.get() + len, bytes.data(), bytes.size());
    buf = std::move(nb);
    cap = capacity;
  } else {
    std::memmove(buf.get() + len, bytes.data(), bytes.size());
  }
  len = need;
}

template <class D>
void BasicBytesBuilder<D>::throwStart(int64_t start) const {
  builder_detail::ThrowRange("start", start, 0, len);
}

template <class D>
uint8_t BasicBytesBuilder<D>::Byte(int64_t pos) const {
  if (pos < 0 || static_cast<size_t>(pos) >= len) builder_detail::ThrowRange("Byte", pos, 1, len);
  return static_cast<uint8_t>(buf[pos]);
}

template <class D>
std::string_view BasicBytesBuilder<D>::Buff(int64_t start, int64_t count) const {
  if (count == 0) return from(start);
  if (start < 0 || count < 0 || static_cast<uint64_t>(start) + static_cast<uint64_t>(count) > cap) {
    builder_detail::ThrowRange("Buff", start, count, cap);
  }
  return {buf.get() + start, static_cast<size_t>(count)};
}

template <class D>
std::string_view BasicBytesBuilder<D>::BuffEx(int64_t start, int64_t end) const {
  if (start < 0 || start > end || static_cast<uint64_t>(end) > cap) {
    builder_detail::ThrowRange("BuffEx", start, end - start, cap);
  }
  return {buf.get() + start, static_cast<size_t>(end - start)};
}

template <class D>
std::string_view BasicBytesBuilder<D>::BuffTrimRight(int64_t start, int64_t count,
                                                    std::string_view set) const {
  return TrimRightBytes(Buff(start, count), set);
}

template <class D>
int64_t BasicBytesBuilder<D>::Index(int64_t start, std::string_view seq) const {
  from(start);
  const size_t at = Bytes().find(seq, static_cast<size_t>(start));
  return at == std::string_view::npos ? -1 : static_cast<int64_t>(at);
}

template <class D>
int64_t BasicBytesBuilder<D>::IndexByte(int64_t start, uint8_t b) const {
  const char c = static_cast<char>(b);
  return Index(start, std::string_view(&c, 1));
}

template <class D>
int64_t BasicBytesBuilder<D>::IndexFunc(int64_t start, const std::function<bool(int32_t)>& pred) const {
  from(start);
  const std::string_view s = Bytes();
  for (size_t i = static_cast<size_t>(start); i < s.size();) {
    auto [r, n] = DecodeRune(s, i);
    if (pred(r < 0 ? kRuneError : r)) return static_cast<int64_t>(i);
    i += static_cast<size_t>(n);
  }
  return -1;
}

template <class D>
bool BasicBytesBuilder<D>::HasSuffix(std::string_view seq) const {
  return Bytes().ends_with(seq);
}

template <class D>
D BasicBytesBuilder<D>::Clone() const {
  D out;
  out.append(Bytes());
  return out;
}

template <class D>
std::string BasicBytesBuilder<D>::StatusString() const {
  return Sprintf("%d/%d", Len(), Cap());
}

template <class D>
std::string BasicBytesBuilder<D>::HexString(std::string_view sep) const {
  return builder_detail::HexJoin(Bytes(), sep);
}

template <class D>
std::string BasicBytesBuilder<D>::BufAsHexStr(int64_t start, int64_t count, std::string_view sep) const {
  if (start < 0 || static_cast<size_t>(start) >= len) return std::string();
  std::string_view s = Bytes().substr(static_cast<size_t>(start));
  if (count > 0 && static_cast<uint64_t>(count) < s.size()) s = s.substr(0, static_cast<size_t>(count));
  return builder_detail::HexJoin(s, sep);
}

template <class D>
std::string BasicBytesBuilder<D>::Base64String() const {
  return builder_detail::Base64Encode(Bytes());
}

template <class D>
std::string BasicBytesBuilder<D>::Str2FixedBytes(std::string_view text, int64_t n) const {
  if (n < 0) builder_detail::ThrowRange("Str2FixedBytes", 0, n, 0);
  std::string out(static_cast<size_t>(n), '\0');
  text.copy(out.data(), out.size());
  return out;
}

template <class D>
uint64_t BasicBytesBuilder<D>::readInt(int64_t pos, int n, bool be) const {
  if (pos < 0 || static_cast<uint64_t>(pos) + n > len) builder_detail::ThrowRange("integer", pos, n, len);
  return be ? builder_detail::GetBE(buf.get() + pos, n) : builder_detail::GetLE(buf.get() + pos, n);
}

// clang-format off
template <class D> uint16_t BasicBytesBuilder<D>::Uint16_BE(int64_t pos) const { return static_cast<uint16_t>(readInt(pos, 2, true)); }
template <class D> uint32_t BasicBytesBuilder<D>::Uint32_BE(int64_t pos) const { return static_cast<uint32_t>(readInt(pos, 4, true)); }
template <class D> uint64_t BasicBytesBuilder<D>::Uint64_BE(int64_t pos) const { return readInt(pos, 8, true); }
template <class D> uint16_t BasicBytesBuilder<D>::Uint16_LE(int64_t pos) const { return static_cast<uint16_t>(readInt(pos, 2, false)); }
template <class D> uint32_t BasicBytesBuilder<D>::Uint32_LE(int64_t pos) const { return static_cast<uint32_t>(readInt(pos, 4, false)); }
// clang-format on

template <class D>
Error BasicBytesBuilder<D>::SaveToFile(const std::string& path) const {
  return RewriteFile(path, Bytes());
}

template <class D>
void BasicBytesBuilder<D>::Grow(int64_t n) {
  if (n < 0) throw std::invalid_argument("utils.BytesBuilder.Grow: negative count");
  if (cap - len < static_cast<uint64_t>(n)) realloc(2 * cap + static_cast<size_t>(n));
}

template <class D>
void BasicBytesBuilder<D>::CheckSize(int64_t start, int64_t n) {
  const int64_t need = start + n;
  if (need <= Len()) return;
  copyCheck();
  reserve(static_cast<size_t>(need));
  // Bytes past the length may hold content from before a cut.
  std::memset(buf.get() + len, 0, static_cast<size_t>(need) - len);
  len = static_cast<size_t>(need);
}

template <class D>
void BasicBytesBuilder<D>::Reset() {
  addr = nullptr;
  buf.reset();
  len = cap = 0;
}

template <class D>
D& BasicBytesBuilder<D>::CopyFrom(const BasicBytesBuilder& o) {
  if (this != &o) {
    std::unique_ptr<char[]> nb(o.len ? new char[o.len] : nullptr);
    if (o.len) std::memcpy(nb.get(), o.buf.get(), o.len);
    buf = std::move(nb);
    len = cap = o.len;
  }
  addr = this;
  return self();
}

template <class D>
std::pair<int64_t, Error> BasicBytesBuilder<D>::Write(std::string_view bytes) {
  append(bytes);
  return {static_cast<int64_t>(bytes.size()), Error()};
}

template <class D>
void BasicBytesBuilder<D>::WriteBytes(std::initializer_list<uint8_t> bytes) {
  append(std::string_view(reinterpret_cast<const char*>(bytes.begin()), bytes.size()));
}

template <class D>
Error BasicBytesBuilder<D>::WriteByte(uint8_t b) {
  const char c = static_cast<char>(b);
  append(std::string_view(&c, 1));
  return Error();
}

template <class D>
std::pair<int64_t, Error> BasicBytesBuilder<D>::WriteRune(int32_t r) {
  copyCheck();
  if (r >= 0 && r < 0x80) {
    WriteByte(static_cast<uint8_t>(r));
    return {1, Error()};
  }
  if (cap - len < 4) realloc(2 * cap + 4);
  std::string enc;
  AppendRune(enc, r);
  append(enc);
  return {static_cast<int64_t>(enc.size()), Error()};
}

template <class D>
std::pair<int64_t, Error> BasicBytesBuilder<D>::WriteString(std::string_view text) {
  return Write(text);
}

template <class D>
D& BasicBytesBuilder<D>::AppendStr(std::string_view text) {
  append(text);
  return self();
}

template <class D>
D& BasicBytesBuilder<D>::AppendLine(std::string_view text) {
  append(text);
  append("\r\n");
  return self();
}

template <class D>
D& BasicBytesBuilder<D>::AppendStrs(std::initializer_list<std::string_view> texts) {
  for (std::string_view t : texts) append(t);
  return self();
}

template <class D>
D& BasicBytesBuilder<D>::AppendStrsWithSpliter(std::string_view sep,
                                               std::initializer_list<std::string_view> texts) {
  bool first = true;
  for (std::string_view t : texts) {
    if (!first) append(sep);
    append(t);
    first = false;
  }
  return self();
}

template <class D>
D& BasicBytesBuilder<D>::AppendIfNotEmpty(std::string_view text) {
  if (len > 0) append(text);
  return self();
}

template <class D>
D& BasicBytesBuilder<D>::AppendStrPrefixForWidth(std::string_view text, int64_t width, std::string_view pad) {
  return AppendStr(AddPrefixForWidth(text, width, pad));
}

template <class D>
D& BasicBytesBuilder<D>::AppendFixedStr(std::string_view text, int64_t width, std::string_view pad) {
  return AppendStr(AddSuffixForWidth(text, width, pad));
}

template <class D>
D& BasicBytesBuilder<D>::AppendStrSuffixForWidth(std::string_view text, int64_t width, std::string_view pad) {
  if (width < 0) builder_detail::ThrowRange("AppendStrSuffixForWidth", 0, width, text.size());
  if (text.size() > static_cast<uint64_t>(width)) return AppendStr(text.substr(0, static_cast<size_t>(width)));
  return AppendStr(AddSuffixForWidth(text, width, pad));
}

template <class D>
D& BasicBytesBuilder<D>::AppendFixedStrWithZeroByte(std::string_view text, int64_t n) {
  return AppendStr(Str2FixedBytes(text, n));
}

template <class D>
D& BasicBytesBuilder<D>::AppendRinexV(double v, int64_t decimals, int64_t width, bool blankZero) {
  if (v == 0 && blankZero) return AppendStr(std::string(static_cast<size_t>(std::max<int64_t>(width, 0)), ' '));
  return AppendStr(AddPrefixForWidth(Sprintf("%.*f", decimals, v), width, " "));
}

template <class D>
std::pair<int64_t, Error> BasicBytesBuilder<D>::AppendBufFromBase64Str(std::string_view text) {
  auto [bytes, err] = builder_detail::Base64Decode(text);
  if (err) return {0, err};
  append(bytes);
  return {static_cast<int64_t>(bytes.size()), Error()};
}

template <class D>
int64_t BasicBytesBuilder<D>::WriteWithHexStr(std::string_view text, int64_t max) {
  int64_t n = 0;
  RangeByteFromHexStr(text, [&](uint8_t b) {
    WriteByte(b);
    ++n;
    return max <= 0 || n < max;
  });
  return n;
}

template <class D>
std::string BasicBytesBuilder<D>::intBytes(uint64_t v, int n, bool be) {
  std::string out(static_cast<size_t>(n), '\0');
  if (be) {
    builder_detail::PutBE(out.data(), v, n);
  } else {
    builder_detail::PutLE(out.data(), v, n);
  }
  return out;
}

// clang-format off
template <class D> D& BasicBytesBuilder<D>::WriteUInt16_LE(uint16_t v) { return AppendStr(intBytes(v, 2, false)); }
template <class D> D& BasicBytesBuilder<D>::WriteUInt32_LE(uint32_t v) { return AppendStr(intBytes(v, 4, false)); }
template <class D> D& BasicBytesBuilder<D>::WriteUInt16_BE(uint16_t v) { return AppendStr(intBytes(v, 2, true)); }
template <class D> D& BasicBytesBuilder<D>::WriteUInt32_BE(uint32_t v) { return AppendStr(intBytes(v, 4, true)); }
template <class D> D& BasicBytesBuilder<D>::WriteUInt64_BE(uint64_t v) { return AppendStr(intBytes(v, 8, true)); }
template <class D> D& BasicBytesBuilder<D>::ReplaceUInt16_LE(int64_t pos, uint16_t v) { return Replace(pos, intBytes(v, 2, false)); }
template <class D> D& BasicBytesBuilder<D>::ReplaceUInt32_LE(int64_t pos, uint32_t v) { return Replace(pos, intBytes(v, 4, false)); }
template <class D> D& BasicBytesBuilder<D>::ReplaceUInt16_BE(int64_t pos, uint16_t v) { return Replace(pos, intBytes(v, 2, true)); }
template <class D> D& BasicBytesBuilder<D>::ReplaceUInt32_BE(int64_t pos, uint32_t v) { return Replace(pos, intBytes(v, 4, true)); }
// clang-format on

template <class D>
bool BasicBytesBuilder<D>::aliases(std::string_view bytes) const {
  std::less_equal<const char*> le;
  return buf && !bytes.empty() && le(buf.get(), bytes.data()) && le(bytes.data(), buf.get() + cap);
}

template <class D>
D& BasicBytesBuilder<D>::Replace(int64_t pos, std::string_view bytes) {
  if (pos < 0) builder_detail::ThrowRange("Replace", pos, 0, len);
  if (static_cast<size_t>(pos) >= len) return AppendStr(bytes);
  copyCheck();
  const std::string copy = aliases(bytes) ? std::string(bytes) : std::string();
  if (!copy.empty()) bytes = copy;
  const size_t over = std::min(bytes.size(), len - static_cast<size_t>(pos));
  std::memcpy(buf.get() + pos, bytes.data(), over);
  append(bytes.substr(over));
  return self();
}

template <class D>
uint8_t BasicBytesBuilder<D>::ByteOr(int64_t pos, uint8_t b) {
  if (pos < 0 || static_cast<size_t>(pos) >= len) builder_detail::ThrowRange("ByteOr", pos, 1, len);
  buf[pos] = static_cast<char>(static_cast<uint8_t>(buf[pos]) | b);
  return static_cast<uint8_t>(buf[pos]);
}

template <class D>
D& BasicBytesBuilder<D>::InsertByte(int64_t pos, uint8_t b) {
  const char c = static_cast<char>(b);
  return Insert(pos, std::string_view(&c, 1));
}

template <class D>
D& BasicBytesBuilder<D>::Insert(int64_t pos, std::string_view bytes) {
  if (pos < 0 || static_cast<size_t>(pos) > len) builder_detail::ThrowRange("Insert", pos, 0, len);
  copyCheck();
  const std::string copy = aliases(bytes) ? std::string(bytes) : std::string();
  if (!copy.empty()) bytes = copy;
  reserve(len + bytes.size());
  std::memmove(buf.get() + pos + bytes.size(), buf.get() + pos, len - static_cast<size_t>(pos));
  if (!bytes.empty()) std::memcpy(buf.get() + pos, bytes.data(), bytes.size());
  len += bytes.size();
  return self();
}

template <class D>
D& BasicBytesBuilder<D>::Delete(int64_t pos, int64_t count) {
  if (pos < 0 || count < 0) builder_detail::ThrowRange("Delete", pos, count, len);
  if (static_cast<uint64_t>(pos) + static_cast<uint64_t>(count) >= len) return Delete2End(pos);
  copyCheck();
  std::memmove(buf.get() + pos, buf.get() + pos + count, len - static_cast<size_t>(pos + count));
  len -= static_cast<size_t>(count);
  return self();
}

template <class D>
D& BasicBytesBuilder<D>::Delete2End(int64_t pos) {
  if (pos < 0) builder_detail::ThrowRange("Delete2End", pos, 0, len);
  copyCheck();
  if (static_cast<size_t>(pos) < len) len = static_cast<size_t>(pos);
  return self();
}

}  // namespace corekit
