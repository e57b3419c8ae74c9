// Small list, pool and counter helpers, the process-wide object numbers
// and the calling thread's id. Thread-safe unless a type says otherwise.
#pragma once

#include <any>
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "corekit/args.h"
#include "corekit/strmap.h"
#include "corekit/thread_id.h"

namespace utils {

// A list of values of any type. Not guarded.
struct VarList {
  corekit::Args lst;

  // Replaces the list by generator(0) ... generator(n-1).
  VarList& RandVars(int64_t n, const std::function<std::any(int64_t)>& generator);
  // The element at i modulo the length; none for an empty list.
  std::any GetValueCycle(int64_t i) const;
};

inline VarList NewVarList() { return VarList(); }

// Index of the first element equal to value, or -1.
template <class List, class V>
int64_t SliceIndex(const List& list, const V& value) {
  int64_t i = 0;
  for (const auto& e : list) {
    if (e == value) return i;
    i++;
  }
  return -1;
}

// The number of entries of a concurrent map, counted by one walk of its
// Range (a visitor returning true to go on).
template <class Map>
int64_t SyncMapLength(const Map& m) {
  int64_t n = 0;
  m.Range([&n](const auto&...) {
    n++;
    return true;
  });
  return n;
}

// A free-object pool: Get hands out a kept object or a new one from the
// constructor; Put keeps an object for a later Get.
template <class T>
class SyncPool {
 public:
  explicit SyncPool(std::function<std::unique_ptr<T>()> constructor) : make_(std::move(constructor)) {}

  std::unique_ptr<T> Get() {
    {
      std::lock_guard lock(mu_);
      if (!free_.empty()) {
        std::unique_ptr<T> obj = std::move(free_.back());
        free_.pop_back();
        return obj;
      }
    }
    return make_();
  }
  void Put(std::unique_ptr<T> obj) {
    if (!obj) return;
    std::lock_guard lock(mu_);
    free_.push_back(std::move(obj));
  }

 private:
  std::function<std::unique_ptr<T>()> make_;
  std::mutex mu_;
  std::vector<std::unique_ptr<T>> free_;  // guarded by mu_
};

template <class T>
std::unique_ptr<SyncPool<T>> NewSyncPool(std::function<std::unique_ptr<T>()> constructor) {
  return std::make_unique<SyncPool<T>>(std::move(constructor));
}

// Every byte set to b.
void FillList_Byte(std::string& bytes, uint8_t b);

// Atomic decrement / increment of a caller's counter; the new value.
uint32_t AtomicDecUint32(std::atomic<uint32_t>* counter);
uint32_t SNNewUint32(std::atomic<uint32_t>* counter);

// The next process-wide object number: 1, 2, ...; the 32-bit one wraps to
// 0 after 4294967295. They number the objects and connections of the
// whole system.
uint32_t NewObjectDNA();
int64_t NewObjectDNA64();

// Key-value items: text split at itemSep, each item at its first pairSep;
// items without a key are skipped.
corekit::StrMap NewStrMap(std::string_view text, std::string_view pairSep, std::string_view itemSep);

// The digit value of each byte in the alphabet, 255 for the others.
std::array<uint8_t, 256> MakeAlphabetMapBytes(std::string_view alphabet);

// An id of the calling thread, stable for its life and distinct among live
// threads; 0 when it cannot be read.
using corekit::GetCurrentThreadID;

}  // namespace utils
