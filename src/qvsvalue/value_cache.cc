#include "qvsvalue/value_cache.h"

#include <algorithm>
#include <cstring>
#include <mutex>

namespace qvsvalue {

namespace {

constexpr size_t kFirstChunk = 8;
constexpr size_t kMaxChunk = 8192;
constexpr size_t kFirstTextChunk = 4096;
constexpr size_t kMaxTextChunk = 65536;
// Idle arenas kept, and the largest arena worth keeping (records).
constexpr size_t kPoolMax = 64;
constexpr size_t kPooledRoomMax = 1 << 18;

class ArenaPool {
 public:
  ValueCache* Take() {
    {
      std::lock_guard<std::mutex> lock(mu_);
      if (!idle_.empty()) {
        ValueCache* c = idle_.back().release();
        idle_.pop_back();
        return c;
      }
    }
    return new ValueCache();
  }

  void Put(ValueCache* c) {
    std::unique_ptr<ValueCache> owned(c);
    if (c->Room() > kPooledRoomMax) return;
    std::lock_guard<std::mutex> lock(mu_);
    if (idle_.size() < kPoolMax) idle_.push_back(std::move(owned));
  }

 private:
  std::mutex mu_;
  std::vector<std::unique_ptr<ValueCache>> idle_;  // guarded by mu_
};

// Never destroyed: trees may be released by threads still running at exit.
ArenaPool& Pool() {
  static ArenaPool* pool = new ArenaPool();
  return *pool;
}

size_t ChunkSize(size_t c) { return std::min(kFirstChunk << std::min<size_t>(c, 16), kMaxChunk); }

}  // namespace

QvValue* ValueCache::getValue(ValueType kind) {
  if (chunk_ < chunks_.size() && pos_ == ChunkSize(chunk_)) {
    chunk_++;
    pos_ = 0;
  }
  if (chunk_ == chunks_.size()) {
    const size_t n = ChunkSize(chunk_);
    chunks_.emplace_back(new QvValue[n]);
    for (size_t i = 0; i < n; i++) chunks_.back()[i].flags_ = QvValue::kArenaNode;
    room_ += n;
  }
  QvValue* v = &chunks_[chunk_][pos_++];
  used_++;
  v->Reset(kind);
  v->ownercache = fisroot ? this : nullptr;
  fisroot = false;
  return v;
}

void ValueCache::Reset(bool all) {
  // Records given up keep what they hold until they are handed out again
  // (getValue resets them), so a rewind costs nothing per record.
  used_ = all ? 0 : std::min<size_t>(used_, 1);
  chunk_ = 0;
  pos_ = used_;
  text_chunk_ = 0;
  text_pos_ = 0;
}

std::string_view ValueCache::StoreText(std::string_view s) {
  while (text_chunk_ < texts_.size() && texts_[text_chunk_].size - text_pos_ < s.size()) {
    text_chunk_++;
    text_pos_ = 0;
  }
  if (text_chunk_ == texts_.size()) {
    const size_t grown = std::min(kFirstTextChunk << std::min<size_t>(texts_.size(), 8), kMaxTextChunk);
    const size_t n = std::max(grown, s.size());
    texts_.push_back({std::unique_ptr<char[]>(new char[n]), n});
  }
  char* p = texts_[text_chunk_].data.get() + text_pos_;
  std::memcpy(p, s.data(), s.size());
  text_pos_ += s.size();
  return {p, s.size()};
}

ValueCache* getCache() {
  ValueCache* c = Pool().Take();
  c->fisroot = true;
  return c;
}

void putCache(ValueCache* c) {
  c->Reset(true);
  c->fisroot = false;
  Pool().Put(c);
}

void FreeValue(QvValue* node) {
  if (node == nullptr) return;
  node->Clear();
  ValueCache* c = node->ownercache;
  if (c == nullptr) return;
  node->ownercache = nullptr;
  putCache(c);
}

NodeRef NewNode(ValueCache* arena, ValueType kind) {
  if (arena != nullptr) return NodeRef(arena->getValue(kind));
  QvValue* v = new QvValue();
  v->Reset(kind);
  return NodeRef::Adopt(v);
}

NodeRef NewObject(bool useArena) {
  if (useArena) return NewCacheValue(kObject);
  return NewValue(kObject);
}

NodeRef NewCacheValue(ValueType kind) {
  if (QvValue* c = SharedConstant(kind)) return NodeRef(c);
  return NodeRef(getCache()->getValue(kind));
}

}  // namespace qvsvalue
