// A bounded free list of records, so that steady streams reuse records
// instead of allocating them. Thread-safe.
#pragma once

#include <cstddef>
#include <memory>
#include <mutex>
#include <vector>

namespace gnss {

template <class T>
class RecordPool {
 public:
  using MakeFunc = std::unique_ptr<T> (*)();
  using ClearFunc = void (*)(T&);

  // Keeps at most maxIdle records; the rest are freed when returned.
  RecordPool(size_t maxIdle, MakeFunc make, ClearFunc clear) : maxIdle_(maxIdle), make_(make), clear_(clear) {}

  // A cleared record, new (from make) when none is idle.
  std::unique_ptr<T> Get() {
    {
      std::lock_guard lock(mu_);
      if (!idle_.empty()) {
        std::unique_ptr<T> r = std::move(idle_.back());
        idle_.pop_back();
        return r;
      }
    }
    return make_();
  }

  // Clears the record and keeps it for reuse.
  void Put(std::unique_ptr<T> rec) {
    if (!rec) return;
    clear_(*rec);
    std::lock_guard lock(mu_);
    if (idle_.size() < maxIdle_) idle_.push_back(std::move(rec));
  }

  size_t Idle() const {
    std::lock_guard lock(mu_);
    return idle_.size();
  }

 private:
  const size_t maxIdle_;
  const MakeFunc make_;
  const ClearFunc clear_;
  mutable std::mutex mu_;
  std::vector<std::unique_ptr<T>> idle_;  // guarded by mu_
};

}  // namespace gnss
