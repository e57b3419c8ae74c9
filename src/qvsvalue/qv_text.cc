/*
 * Creates, copies and releases the three forms of QvText. A shared text is one heap block with its
 * count directly in front of the bytes; the object stores a pointer to the bytes, and HeaderOf
 * steps back to the count. Each object in shared mode stands for one count, and the last to go
 * frees the block.
 */
#include "qvsvalue/qv_text.h"

#include <atomic>
#include <new>

namespace qvsvalue {

namespace {

// A shared heap text: the count, then the bytes.
struct SharedHeader {
  std::atomic<uint32_t> refs;
  // Fills the header to 8 bytes, the distance that Copy and HeaderOf both rely on.
  uint32_t pad;
};
static_assert(sizeof(SharedHeader) == 8);

SharedHeader* HeaderOf(const char* p) {
  return reinterpret_cast<SharedHeader*>(const_cast<char*>(p) - sizeof(SharedHeader));
}

}  // namespace

QvText QvText::Copy(std::string_view s) {
  QvText t;
  if (s.size() <= kInlineMax) {
    t.SetInline(s);
    return t;
  }
  char* mem = static_cast<char*>(::operator new(sizeof(SharedHeader) + s.size()));
  // The count starts at 1 for t itself.
  new (mem) SharedHeader{{1}, 0};
  std::memcpy(mem + sizeof(SharedHeader), s.data(), s.size());
  t.SetOutOfLine(mem + sizeof(SharedHeader), s.size(), kShared);
  return t;
}

QvText QvText::View(std::string_view s) {
  QvText t;
  if (s.size() <= kInlineMax) {
    t.SetInline(s);
  } else {
    t.SetOutOfLine(s.data(), s.size(), kView);
  }
  return t;
}

QvText QvText::Borrow(std::string_view s) {
  QvText t;
  // Skips the inline form even for two bytes, so IsView() holds and Detached() makes a copy.
  t.SetOutOfLine(s.data(), s.size(), kView);
  return t;
}

// Overwrites buf_ without releasing it, so the object must not hold a shared text at this point.
void QvText::CopyFrom(const QvText& o) noexcept {
  std::memcpy(buf_, o.buf_, sizeof buf_);
  if (mode() == kShared) HeaderOf(ptr())->refs.fetch_add(1, std::memory_order_relaxed);
}

QvText& QvText::operator=(const QvText& o) noexcept {
  if (this != &o) {
    // Without the self check this could free the very text about to be copied.
    Release();
    CopyFrom(o);
  }
  return *this;
}

QvText& QvText::operator=(QvText&& o) noexcept {
  if (this != &o) {
    Release();
    std::memcpy(buf_, o.buf_, sizeof buf_);
    // The count passes to this object, so o must forget the text or it would be released twice.
    o.SetEmpty();
  }
  return *this;
}

void QvText::ReleaseShared() noexcept {
  SharedHeader* h = HeaderOf(ptr());
  // fetch_sub gives the count before the decrease, so 1 means this was the last holder.
  if (h->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) {
    h->~SharedHeader();
    ::operator delete(h);
  }
}

}  // namespace qvsvalue
