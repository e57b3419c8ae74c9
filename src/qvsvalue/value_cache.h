// Node arenas and the process-wide pool of idle arenas.
//
// A tree built in an arena takes its node records (and the reader's
// texts) from the arena; the first record handed out after getCache is
// the tree's root and records the arena. FreeValue on the root rewinds
// the arena and returns it to the pool with all its storage, so a warm
// pool builds request-sized trees without allocating. Records keep their
// addresses until the arena is rewound past them.
//
// Threads: the pool is safe for any thread; an arena and its tree belong
// to one thread at a time.
#pragma once

#include <cstddef>
#include <memory>
#include <string_view>
#include <vector>

#include "qvsvalue/qv_value.h"

namespace qvsvalue {

class ValueCache {
 public:
  ValueCache() = default;
  ValueCache(const ValueCache&) = delete;
  ValueCache& operator=(const ValueCache&) = delete;

  // Set while the arena waits for its root.
  bool fisroot = false;

  // The next record, reset to the kind; the first one after the root mark
  // becomes the root.
  QvValue* getValue(ValueType kind);
  // Rewinds to no record in use (all) or to the root alone. The records
  // given up keep their content and list storage until they are reused.
  void Reset(bool all);
  // Records in use and records held.
  size_t Count() const { return used_; }
  size_t Room() const { return room_; }
  // A copy of s in the arena's text store, valid until the arena is
  // rewound.
  std::string_view StoreText(std::string_view s);

 private:
  std::vector<std::unique_ptr<QvValue[]>> chunks_;  // 8, 16, 32, ... records
  size_t used_ = 0;
  size_t room_ = 0;
  size_t chunk_ = 0;  // chunk of the next record
  size_t pos_ = 0;    // its position there

  struct TextChunk {
    std::unique_ptr<char[]> data;
    size_t size;
  };
  std::vector<TextChunk> texts_;
  size_t text_chunk_ = 0;
  size_t text_pos_ = 0;
};

// An idle arena from the pool (or a new one), its root mark set.
ValueCache* getCache();
// Rewinds an arena (rooted or not) and returns it to the pool.
void putCache(ValueCache* c);
// Clears the node; when it is an arena's root, the arena goes back to the
// pool and no node of the tree may be used afterwards. Null does nothing.
void FreeValue(QvValue* node);

}  // namespace qvsvalue
