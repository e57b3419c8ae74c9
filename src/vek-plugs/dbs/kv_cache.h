// The bounded cache of the database services: entries keyed by text, each
// the outcome of its last read, bounded in entries and bytes.
#pragma once

#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

#include "corekit/clock.h"
#include "corekit/error.h"

namespace dbs {

// One cache entry: the outcome of the last read (a text, or the failure)
// and when it was last refreshed.
struct KvItem {
  std::mutex mu;
  std::optional<std::string> Val;  // guarded by mu; none until a read succeeded
  corekit::Error Err;              // guarded by mu; the last read's failure
  corekit::SteadyTime Uptime{};    // guarded by mu; the epoch means never
};

// The one cache type of the database services (readers' answers, SQL
// files), bounded in entries and in the bytes of its keys and texts. Room
// is made by dropping expired entries first, then the ones refreshed
// longest ago. Thread-safe.
class KvCache {
 public:
  static constexpr size_t kMaxEntries = 4096;
  // What an entry costs beyond its key and text.
  static constexpr size_t kEntryBytes = 128;
  static constexpr size_t kDefaultMaxBytes = size_t(16) << 20;
  void SetMaxBytes(size_t n);
  // The entry of key, made when absent.
  std::shared_ptr<KvItem> Get(const std::string& key, std::chrono::nanoseconds expire);
  // A read's outcome into the entry of key; a text larger than the whole
  // bound is answered but not kept.
  void Store(const std::string& key, const std::shared_ptr<KvItem>& item, std::optional<std::string> val,
             corekit::Error err);
  size_t Size() const;
  size_t Bytes() const;
  void Clear();

 private:
  struct Slot {
    std::shared_ptr<KvItem> item;
    size_t bytes = 0;
  };
  using Map = std::unordered_map<std::string, Slot>;
  // Drops entries until entries more of extra bytes fit; keep stays.
  void makeRoom(size_t entries, size_t extra, Map::const_iterator keep);  // REQUIRES: mu_ held
  Map::iterator erase(Map::iterator it);                  // REQUIRES: mu_ held
  mutable std::mutex mu_;
  Map items_;                                // guarded by mu_
  size_t bytes_ = 0;                         // guarded by mu_
  size_t maxBytes_ = kDefaultMaxBytes;       // guarded by mu_
  std::chrono::nanoseconds expire_{};        // guarded by mu_; of the last Get
};

}  // namespace dbs
