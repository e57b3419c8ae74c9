// Bytes: an immutable, shared byte buffer, cheap to copy. It is how payloads
// and frames travel inside std::any, and lets many receivers share one
// buffer. Distinct from text (std::string) on purpose.
#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace corekit {

class Bytes {
 public:
  Bytes() = default;
  explicit Bytes(std::string data) : buf_(std::make_shared<const std::string>(std::move(data))) {}
  explicit Bytes(std::string_view data) : Bytes(std::string(data)) {}
  Bytes(const char* data, size_t n) : Bytes(std::string(data, n)) {}

  const char* data() const { return buf_ ? buf_->data() : ""; }
  size_t size() const { return buf_ ? buf_->size() : 0; }
  bool empty() const { return size() == 0; }
  std::string_view view() const { return buf_ ? std::string_view(*buf_) : std::string_view(); }
  std::string str() const { return std::string(view()); }

  friend bool operator==(const Bytes& a, const Bytes& b) { return a.view() == b.view(); }

 private:
  std::shared_ptr<const std::string> buf_;
};

}  // namespace corekit
