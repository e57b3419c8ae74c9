#include "hux/goutils/utils/signal_group.h"

#include <cstdio>

#include "corekit/catch_panic.h"
#include "corekit/clock.h"
#include "corekit/format.h"
#include "hux/goutils/utils/convert_helpers.h"
#include "hux/goutils/utils/time_helpers.h"

namespace utils {

void MultiGroupTaskSignRec::Release() {
  int32_t inUse = 1;
  if (!releaseflag.compare_exchange_strong(inUse, 0)) throw corekit::Panic("[BUG]多次归还");
  id.reset();
  groupid.reset();
  cb = nullptr;
  if (ownerPool) ownerPool->Put(shared_from_this());
}

MultiGroupTaskSignRecPtr MultiGroupTaskSignRecPool::Get() {
  MultiGroupTaskSignRecPtr rec;
  {
    std::lock_guard lock(mu_);
    if (!free_.empty()) {
      rec = std::move(free_.back());
      free_.pop_back();
    }
  }
  if (!rec) rec = std::make_shared<MultiGroupTaskSignRec>();
  rec->ownerPool = this;
  rec->releaseflag = 1;
  return rec;
}

void MultiGroupTaskSignRecPool::Put(MultiGroupTaskSignRecPtr rec) {
  std::lock_guard lock(mu_);
  free_.push_back(std::move(rec));
}

MultiGroupTaskSignRecPool& SignRecPool() {
  static auto* pool = new MultiGroupTaskSignRecPool();  // lives to the end of the process
  return *pool;
}

bool MultiGroupTaskSignGroup::Add(const MultiGroupTaskSignRecPtr& rec) {
  return !list.LoadOrStore(rec->id, rec).second;
}

void MultiGroupTaskSignGroup::Remove(const std::any& id) { list.Remove(id); }

int64_t MultiGroupTaskSignGroup::Execute(const MultiGroupTaskRec& rec) {
  int32_t idle = 0;
  if (!dispflag.compare_exchange_strong(idle, 1)) {
    std::lock_guard lock(mu_);
    if (static_cast<double>(corekit::Now().Sub(lastdisp_t)) / corekit::Second > 10) {
      std::string line = corekit::Sprintf("[%s][警告]信号组[%v]逻辑执行堵塞, lastdispinfo:%s\r\n", NowString(), groupid,
                                          lastdispstr);
      std::fwrite(line.data(), 1, line.size(), stderr);
    }
    return -1;
  }
  struct Done {
    std::atomic<int32_t>& flag;
    ~Done() { flag = 0; }
  } done{dispflag};
  {
    std::lock_guard lock(mu_);
    lastdisp_t = corekit::Now();
    lastdispstr = corekit::Sprintf("[%s] goid:%d, groupid:%v\r\n", NowString(), GetCurrentThreadID(), groupid);
  }
  int64_t n = 0;
  list.Range([&](const std::any& id, const std::any& value) {
    {
      std::lock_guard lock(mu_);
      lastdispstr += corekit::Sprintf("  ->[%s]key:%v\r\n", NowString(), id);
    }
    const auto& sign = std::any_cast<const MultiGroupTaskSignRecPtr&>(value);
    if (sign->cb) sign->cb(rec.Args);
    ++n;
    return true;
  });
  return n;
}

bool MultiGroupTask::SignRegister(std::any id, std::any groupid, SignFunc cb) {
  if (signMap.Contain(id)) return false;
  MultiGroupTaskSignRecPtr rec = SignRecPool().Get();
  if (signMap.LoadOrStore(id, rec).second) {
    rec->Release();
    return false;
  }
  rec->id = id;
  rec->groupid = groupid;
  rec->cb = std::move(cb);
  checkGetSignGroup(groupid, true)->Add(rec);
  return true;
}

std::shared_ptr<MultiGroupTaskSignGroup> MultiGroupTask::checkGetSignGroup(const std::any& groupid, bool create) {
  if (auto [v, ok] = signGroupMap.Load(groupid); ok) return std::any_cast<std::shared_ptr<MultiGroupTaskSignGroup>>(v);
  if (!create) return nullptr;
  auto fresh = std::make_shared<MultiGroupTaskSignGroup>();
  fresh->groupid = corekit::CanonicalAny(groupid);
  auto [v, loaded] = signGroupMap.LoadOrStore(groupid, fresh);
  return loaded ? std::any_cast<std::shared_ptr<MultiGroupTaskSignGroup>>(v) : fresh;
}

bool MultiGroupTask::SignUnRegister(const std::any& id) {
  auto [v, ok] = signMap.LoadAndDelete(id);
  if (!ok) return false;
  const auto& rec = std::any_cast<const MultiGroupTaskSignRecPtr&>(v);
  auto group = checkGetSignGroup(rec->groupid, false);
  if (!group) return false;
  group->Remove(id);
  if (config_remove_flag.load() == 0 && group->Count() == 0) signGroupMap.Remove(rec->groupid);
  return true;
}

bool MultiGroupTask::SignTrigger(std::any groupid, SignDoneFunc done, corekit::Args args) {
  if (!checkGetSignGroup(groupid, false)) return false;
  auto rec = std::make_shared<MultiGroupTaskRec>();
  rec->Args = std::move(args);
  if (done) rec->paramFunc = std::move(done);
  rec->Cb = [this](MultiGroupTaskRec& r) { onSignTask(r); };
  // A refused post is reported: that trigger is never delivered.
  return !PostTask(std::move(groupid), std::move(rec));
}

void MultiGroupTask::onSignTask(MultiGroupTaskRec& rec) {
  auto group = checkGetSignGroup(rec.groupID, false);
  if (!group) return;
  const int64_t n = group->Execute(rec);
  if (const auto* done = std::any_cast<SignDoneFunc>(&rec.paramFunc)) (*done)(group->groupid, n, group);
}

int64_t MultiGroupTask::SignCount() const { return signMap.Count(); }

int64_t MultiGroupTask::SignGroupCount() const { return signGroupMap.Count(); }

void MultiGroupTask::CleanUseless() {
  std::vector<std::any> empty;
  signGroupMap.Range([&](const std::any& key, const std::any& value) {
    if (std::any_cast<const std::shared_ptr<MultiGroupTaskSignGroup>&>(value)->Count() == 0) empty.push_back(key);
    return true;
  });
  for (const auto& key : empty) signGroupMap.Remove(key);
}

}  // namespace utils
