// Text and bytes held by a value node, immutable once stored.
//
// Up to 15 bytes are kept inline. Longer texts are either a view of bytes
// that someone else keeps alive (the input of a sharing read, the text
// store of an arena; the owner of those bytes must outlive the node) or a
// heap copy shared by reference count among the copies of a tree.
// Copying a QvText keeps its form; Detached() gives one that depends on
// no outside bytes. Safe to copy across threads (atomic count).
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace qvsvalue {

class QvText {
 public:
  constexpr QvText() noexcept = default;
  // Inline when short, else a shared heap copy.
  static QvText Copy(std::string_view s);
  // Inline when short, else a view of s.
  static QvText View(std::string_view s);
  // Always a view of s, even when short (sharing reads refer to the input).
  static QvText Borrow(std::string_view s);

  QvText(const QvText& o) noexcept { CopyFrom(o); }
  QvText(QvText&& o) noexcept { std::memcpy(buf_, o.buf_, sizeof buf_); o.SetEmpty(); }
  QvText& operator=(const QvText& o) noexcept;
  QvText& operator=(QvText&& o) noexcept;
  ~QvText() { Release(); }

  std::string_view view() const {
    if (mode() == kInline) return {buf_, static_cast<size_t>(tag() >> 2)};
    return {ptr(), ext_len()};
  }
  size_t size() const { return mode() == kInline ? static_cast<size_t>(tag() >> 2) : ext_len(); }
  bool empty() const { return size() == 0; }
  // True for a view of outside bytes.
  bool IsView() const { return mode() == kView; }

  // A copy that stays valid when the bytes of a view go away.
  QvText Detached() const { return IsView() ? Copy(view()) : *this; }
  void reset() noexcept { Release(); SetEmpty(); }

 private:
  static_assert(std::endian::native == std::endian::little);
  enum Mode : uint8_t { kInline = 0, kView = 1, kShared = 2 };
  static constexpr size_t kInlineMax = 15;

  // Byte 15 is the tag: bits 0-1 the mode, bits 2-5 the inline length.
  // Out of line: bytes 0-7 the pointer, bytes 8-14 the length.
  uint8_t tag() const { return static_cast<uint8_t>(buf_[15]); }
  Mode mode() const { return static_cast<Mode>(tag() & 3); }
  const char* ptr() const {
    const char* p;
    std::memcpy(&p, buf_, sizeof p);
    return p;
  }
  size_t ext_len() const {
    uint64_t n;
    std::memcpy(&n, buf_ + 8, sizeof n);
    return static_cast<size_t>(n & 0x00FFFFFFFFFFFFFFull);
  }
  void SetOutOfLine(const char* p, size_t n, Mode m) {
    std::memcpy(buf_, &p, sizeof p);
    const uint64_t word = static_cast<uint64_t>(n) | (static_cast<uint64_t>(m) << 56);
    std::memcpy(buf_ + 8, &word, sizeof word);
  }
  void SetInline(std::string_view s) {
    std::memcpy(buf_, s.data(), s.size());
    buf_[15] = static_cast<char>(s.size() << 2);
  }
  void SetEmpty() { buf_[15] = 0; }
  void CopyFrom(const QvText& o) noexcept;
  void Release() noexcept {
    if (mode() == kShared) ReleaseShared();
  }
  void ReleaseShared() noexcept;

  alignas(8) char buf_[16] = {};
};

}  // namespace qvsvalue
