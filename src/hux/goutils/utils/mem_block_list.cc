#include "hux/goutils/utils/mem_block_list.h"

#include <mutex>
#include <vector>

#include "corekit/format.h"

namespace utils {
namespace {

constexpr int64_t kDefaultMaxSize = 10240;
constexpr int64_t kMaxSizeFloor = 1024;          // exclusive
constexpr int64_t kMaxSizeCeiling = 10485760;    // 10 MiB

const MemBlockPtr& BlockOf(const DLinkNodePtr& node) {
  return *std::any_cast<MemBlockPtr>(&node->Value);
}

corekit::Error ClosedError() { return corekit::NewError("mem block list closed: write failed"); }

}  // namespace

std::shared_ptr<MemBlockSyncList> NewMemBlockSyncListEx(std::shared_ptr<MemBlockPool> pool,
                                                        int64_t limit) {
  return std::make_shared<MemBlockSyncList>(std::move(pool), limit);
}

MemBlockSyncList::MemBlockSyncList(std::shared_ptr<MemBlockPool> pool, int64_t limit)
    : memlst(std::move(pool)) {
  ConfigMaxSize(limit);
}

MemBlockSyncList::~MemBlockSyncList() { Reset(); }

void MemBlockSyncList::ConfigMaxSize(int64_t limit) {
  max_size = limit > kMaxSizeFloor && limit <= kMaxSizeCeiling ? limit : kDefaultMaxSize;
}

int64_t MemBlockSyncList::Size() const {
  std::shared_lock lk(lock);
  return size;
}

int64_t MemBlockSyncList::Count() const {
  std::shared_lock lk(lock);
  return dlist.Count();
}

std::string MemBlockSyncList::CacheInfo() const {
  std::shared_lock lk(lock);
  return corekit::Sprintf("%d, %d(B)", dlist.Count(), size);
}

std::pair<int64_t, corekit::Error> MemBlockSyncList::Write(std::string_view bytes) {
  const auto n = static_cast<int64_t>(bytes.size());
  std::unique_lock lk(lock);
  const int64_t max = max_size.load();
  if (max > 0 && size + n > max) {
    return {0, corekit::Errorf("超过最大允许写入大小[%d], 写入失败!", max)};
  }
  DLinkNodePtr last = dlist.SeekLast();
  const MemBlock* tail = last ? BlockOf(last).get() : nullptr;
  const size_t room = tail ? tail->data.size() - tail->write_idx : 0;
  if (bytes.size() > room && !memlst) return {0, ClosedError()};

  if (tail) bytes.remove_prefix(BlockOf(last)->Write(bytes).first);
  while (!bytes.empty()) {
    MemBlockPtr block = memlst->GetBlock();
    bytes.remove_prefix(block->Write(bytes).first);
    DLinkNodePtr node = NewDlinknodeFromPool();
    node->Value = std::move(block);
    dlist.Append(node);
  }
  size += n;
  return {n, corekit::Error()};
}

MemBlockPtr MemBlockSyncList::TakeFirst(bool poolNode) {
  DLinkNodePtr node = dlist.RemoveFirst();
  if (!node) return nullptr;
  MemBlockPtr block = BlockOf(node);
  size -= block->write_idx;
  if (poolNode) node->release2Pool();
  return block;
}

MemBlockPtr MemBlockSyncList::PopMemBlock() {
  std::unique_lock lk(lock);
  return TakeFirst(true);
}

std::optional<std::string> MemBlockSyncList::PopCopyBuf() {
  MemBlockPtr block;
  {
    std::unique_lock lk(lock);
    block = TakeFirst(true);
  }
  if (!block) return std::nullopt;
  std::string copy(block->GetBytes());
  block->Release2Pool();
  return copy;
}

std::string MemBlockSyncList::GetBytes() const {
  std::string out;
  std::shared_lock lk(lock);
  out.reserve(size);
  dlist.Range([&out](const std::any& v) {
    out.append(std::any_cast<const MemBlockPtr&>(v)->GetBytes());
    return true;
  });
  return out;
}

void MemBlockSyncList::Reset() {
  std::vector<MemBlockPtr> blocks;
  {
    std::unique_lock lk(lock);
    blocks.reserve(dlist.Count());
    // Its nodes are freed, not pooled: nodes kept from a slow peer's queue
    // would lie one among each few of its freed blocks.
    while (MemBlockPtr b = TakeFirst(false)) blocks.push_back(std::move(b));
    size = 0;
  }
  for (const MemBlockPtr& b : blocks) b->Release2Pool();
}

void MemBlockSyncList::Close() {
  std::unique_lock lk(lock);
  memlst.reset();
}

}  // namespace utils
