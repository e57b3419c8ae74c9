// The member and element lists of value nodes: a growable array of 16
// bytes. Forget() empties it without running the entries' destructors,
// for lists known to hold nothing that needs releasing, so that reusing
// a node record does not have to read its old entries.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <stdexcept>
#include <utility>

namespace qvsvalue {

template <class T>
class QvList {
 public:
  constexpr QvList() noexcept = default;
  QvList(const QvList&) = delete;
  QvList& operator=(const QvList&) = delete;
  ~QvList() {
    clear();
    ::operator delete(data_);
  }

  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  size_t capacity() const { return cap_; }
  T* data() const { return data_; }
  T* begin() const { return data_; }
  T* end() const { return data_ + size_; }
  T& operator[](size_t i) const { return data_[i]; }
  T& back() const { return data_[size_ - 1]; }

  void reserve(size_t n) {
    if (n > cap_) Regrow(n);
  }
  void push_back(T v) {
    if (size_ == cap_) Regrow(cap_ ? 2 * static_cast<size_t>(cap_) : 8);
    new (data_ + size_) T(std::move(v));
    size_++;
  }
  void insert(size_t i, T v) {
    push_back(std::move(v));
    for (size_t j = size_ - 1; j > i; j--) std::swap(data_[j], data_[j - 1]);
  }
  void erase(size_t i) {
    for (size_t j = i; j + 1 < size_; j++) data_[j] = std::move(data_[j + 1]);
    data_[--size_].~T();
  }
  void clear() {
    for (uint32_t i = 0; i < size_; i++) data_[i].~T();
    size_ = 0;
  }
  // REQUIRES: no entry owns anything.
  void Forget() { size_ = 0; }

 private:
  void Regrow(size_t n) {
    if (n > UINT32_MAX) throw std::length_error("value list too long");
    T* grown = static_cast<T*>(::operator new(n * sizeof(T)));
    for (uint32_t i = 0; i < size_; i++) {
      new (grown + i) T(std::move(data_[i]));
      data_[i].~T();
    }
    ::operator delete(data_);
    data_ = grown;
    cap_ = static_cast<uint32_t>(n);
  }

  T* data_ = nullptr;
  uint32_t size_ = 0;
  uint32_t cap_ = 0;
};

}  // namespace qvsvalue
