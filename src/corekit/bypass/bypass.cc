#include "corekit/bypass/bypass.h"

#include <mutex>

#include "corekit/format.h"

namespace bypass {

std::any ByPassItem::GetData() {
  std::shared_lock lock(lk);
  return data;
}

bool ByPassItem::tryGet() {
  std::unique_lock lock(lk);
  if (max != 0 && online >= max) return false;
  if (blockUntil != corekit::SteadyTime{} && corekit::SteadyNow() <= blockUntil) return false;
  online++;
  usagecnt++;
  return true;
}

std::string ByPassItem::whyNotTaken() {
  std::shared_lock lock(lk);
  if (max != 0 && online >= max) return corekit::Sprintf("成员[%s]已满(%d/%d)", id, online, max);
  if (blockUntil != corekit::SteadyTime{} && corekit::SteadyNow() <= blockUntil) {
    return corekit::Sprintf("成员[%s]暂停使用至%s", id, DateTimeString2(blockT));
  }
  return "";
}

std::string ByPassItem::StatusLine(bool withData) {
  std::shared_lock lock(lk);
  std::string line = id + "\t";
  if (withData) line += corekit::FormatValue(data) + "\t";
  return line + corekit::Sprintf("%d/%d/%d\t%s\t%d,%s,%s\n", online, max, usagecnt, DateTimeString2(blockT),
                                 failCnt, DateTimeString2(lastFailT), lastFailMsg);
}

void innerReleaseByPassNode(ByPassItem* item, bool failed, int64_t blockNs, const std::string& msg) {
  if (!item || item->upflag.load() == -1) return;
  std::unique_lock lock(item->lk);
  item->online--;
  if (!failed) return;
  item->failCnt++;
  const corekit::Time now = corekit::Now();
  if (blockNs > 0) {
    item->blockUntil = corekit::SteadyNow() + std::chrono::nanoseconds(blockNs);
    item->blockT = now.Add(blockNs);
  }
  item->lastFailT = now;
  item->lastFailMsg = msg;
}

}  // namespace bypass
