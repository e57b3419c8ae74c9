#include "hux/goutils/utils/block_counter.h"

#include "corekit/catch_panic.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>
#include <vector>

#include "corekit/clock.h"
#include "corekit/format.h"
#include "hux/goutils/utils/convert_helpers.h"
#include "hux/goutils/utils/panic_handler.h"
#include "hux/goutils/utils/time_helpers.h"

namespace utils {

BlockCounter::BlockCounter(int32_t max) : max(max), free_(max) {
  if (max < 1) throw std::invalid_argument(corekit::Sprintf("BlockCounter needs at least one slot, not %d", max));
}

std::shared_ptr<BlockCounter> NewBlockCounter(int32_t n) { return std::make_shared<BlockCounter>(n); }

void BlockCounter::BeginUse() {
  std::unique_lock lock(mu_);
  freed_.wait(lock, [&] { return free_ > 0; });
  --free_;
}

bool BlockCounter::TryBeginUse() {
  std::lock_guard lock(mu_);
  if (free_ == 0) return false;
  --free_;
  return true;
}

bool BlockCounter::giveBack(std::string_view who) {
  {
    std::lock_guard lock(mu_);
    if (free_ < max) {
      ++free_;
      freed_.notify_one();
      return true;
    }
  }
  std::string line = corekit::Sprintf("[BUG][%s]%s: no slot in use (max:%d)\r\n", Id, who, max);
  std::fwrite(line.data(), 1, line.size(), stderr);
  return false;
}

void BlockCounter::EndUse() { giveBack("EndUse"); }

std::shared_ptr<BlockItem> BlockCounter::BeginUse2() {
  BeginUse();
  auto item = std::make_shared<BlockItem>();
  item->id = static_cast<uint64_t>(NewObjectDNA64());
  // Enough to tell who holds the slot; a database handle is taken for
  // every request, and the unwinding costs by the frame.
  item->callstack = corekit::CallStackFrames(1, 16);
  item->beginT = corekit::Now();
  item->owner = weak_from_this();
  blockMap.Store(item->id, item);
  return item;
}

int32_t BlockCounter::UseCnt() const {
  std::lock_guard lock(mu_);
  return max - free_;
}

BlockCounter& BlockCounter::ConfigID(std::string id) {
  Id = std::move(id);
  return *this;
}

std::string BlockCounter::String() const {
  std::vector<std::shared_ptr<BlockItem>> items;
  for (const std::any& v : blockMap.List()) items.push_back(std::any_cast<std::shared_ptr<BlockItem>>(v));
  std::sort(items.begin(), items.end(), [](const auto& a, const auto& b) {
    if (int c = a->beginT.Compare(b->beginT); c != 0) return c < 0;
    return a->id < b->id;
  });
  std::string out = corekit::Sprintf("max:%d, block cnt:%d\r\n", max, UseCnt());
  for (const auto& item : items) {
    out += corekit::Sprintf("id:%d, start block time:%s, debuginfo:%s, callstack:\r\n%s\r\n\r\n", item->id,
                            DateTimeString(item->beginT), item->GetDebugInfo(), corekit::CallStackText(item->callstack));
  }
  return out;
}

void BlockItem::EndUse() {
  auto counter = owner.lock();
  if (!counter) return;
  if (ended_.exchange(true)) {
    std::string line = corekit::Sprintf("[BUG][%s]BlockItem.EndUse: holder %d ended twice\r\n", counter->Id, id);
    std::fwrite(line.data(), 1, line.size(), stderr);
    return;
  }
  counter->blockMap.Remove(id);
  counter->giveBack("BlockItem.EndUse");
}

void BlockItem::SetDebugInfo(std::string text) {
  std::lock_guard lock(mu_);
  DebugInfo = std::move(text);
}

std::string BlockItem::GetDebugInfo() const {
  std::lock_guard lock(mu_);
  return DebugInfo;
}

}  // namespace utils
