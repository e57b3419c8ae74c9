#include "hux/goutils/utils/subscribe_center.h"

#include <algorithm>

#include "corekit/bytes.h"
#include "corekit/catch_panic.h"
#include "corekit/clock.h"
#include "corekit/format.h"
#include "hux/goutils/utils/convert_helpers.h"
#include "hux/goutils/utils/default_workers.h"
#include "hux/goutils/utils/encoders.h"
#include "hux/goutils/utils/hex_text.h"
#include "hux/goutils/utils/time_helpers.h"

namespace utils {
namespace {

constexpr int64_t kCongestedSecs = 10;

// The data of a hand-over failure text: bytes as hexadecimal (at most 128
// of them), anything else as %v.
std::string DataText(const std::any& data) {
  if (const auto* b = std::any_cast<corekit::Bytes>(&data)) return BufToHexStr(b->view(), 128, "");
  return corekit::FormatValue(data);
}

}  // namespace

// The channel.

int64_t subscribeChannel::Count() const { return static_cast<int64_t>(Snapshot()->size()); }

std::shared_ptr<const subscribeChannel::SubList> subscribeChannel::Snapshot() const {
  std::lock_guard lock(mu_);
  return listMap;
}

int64_t subscribeChannel::Set(const std::any& subid, SubscribeCallBack cb) {
  std::lock_guard lock(mu_);
  auto next = std::make_shared<SubList>(*listMap);
  bool replaced = false;
  for (auto& sub : *next) {
    if (corekit::AnyEqual(sub.id, subid)) {
      sub.cb = std::move(cb);
      replaced = true;
      break;
    }
  }
  if (!replaced) next->push_back(Subscriber{subid, std::move(cb)});
  listMap = next;
  return static_cast<int64_t>(next->size());
}

std::pair<bool, int64_t> subscribeChannel::Remove(const std::any& subid) {
  std::lock_guard lock(mu_);
  for (size_t i = 0; i < listMap->size(); i++) {
    if (!corekit::AnyEqual((*listMap)[i].id, subid)) continue;
    auto next = std::make_shared<SubList>(*listMap);
    next->erase(next->begin() + static_cast<std::ptrdiff_t>(i));
    listMap = next;
    return {true, static_cast<int64_t>(next->size())};
  }
  return {false, static_cast<int64_t>(listMap->size())};
}

std::string subscribeChannel::LastDispStr() const {
  std::lock_guard lock(mu_);
  return lastdispstr;
}

std::string subscribeChannel::LastDispWarn() const {
  std::lock_guard lock(mu_);
  return lastdispwarn;
}

// The centre.

SubscribeCenter::SubscribeCenter(MultiGroupTaskPtr task)
    : task(std::move(task)), allTopic(std::make_shared<subscribeChannel>("allTopic")) {}

SubscribeCenterPtr NewSubscribeCenter() { return std::make_shared<SubscribeCenter>(DefaultWorkers()); }

SubscribeCenterPtr NewSubscribeCenterASync() {
  SubscribeCenterPtr c = NewSubscribeCenter();
  c->ConfigASyncDispatch(true).ConfigDispMode(1);
  return c;
}

MultiGroupTaskPtr SubscribeCenter::InnerTask() const {
  std::lock_guard lock(taskMu_);
  return task;
}

bool SubscribeCenter::isDefaultTask(const MultiGroupTaskPtr& t) const { return t == DefaultWorkers(); }

SubscribeCenter& SubscribeCenter::ConfigASyncDispatch(bool on) {
  asynExec = on;
  MultiGroupTaskPtr t = InnerTask();
  if (on) {
    t->Start();
  } else if (!isDefaultTask(t)) {
    t->Stop();
  }
  return *this;
}

void SubscribeCenter::CreateSingleTask() {
  std::lock_guard lock(taskMu_);
  task = NewMultiGroupTask();
}

void SubscribeCenter::ConfigInnerTask(int32_t minWork, int32_t maxWork, int32_t maxQueue) {
  MultiGroupTaskPtr t = InnerTask();
  t->ConfigMinWork(minWork).ConfigMaxWork(maxWork).ConfigChannelMaxQueueSize(maxQueue);
  t->Start();
}

SubscribeCenter& SubscribeCenter::ConfigASyncTaskMaxWorkNum(int32_t n) {
  if (MultiGroupTaskPtr t = InnerTask(); !isDefaultTask(t)) t->ConfigMaxWork(n);
  return *this;
}

SubscribeCenter& SubscribeCenter::ConfigASyncTaskDefaultMaxQueue(int32_t n) {
  if (MultiGroupTaskPtr t = InnerTask(); !isDefaultTask(t)) t->ConfigChannelMaxQueueSize(n);
  return *this;
}

int32_t SubscribeCenter::GetASyncTaskDefaultMaxQueue() const { return InnerTask()->GetChannelMaxQueueSize(); }

SubscribeCenter& SubscribeCenter::ConfigDispMode(uint8_t mode) {
  DispMode = mode;
  return *this;
}

SubscribeChannelPtr SubscribeCenter::findChannel(std::string_view name) const {
  std::shared_lock lock(mapMu_);
  auto it = listMap.find(std::string(name));
  return it == listMap.end() ? nullptr : it->second;
}

SubscribeChannelPtr SubscribeCenter::checkGetChannel(const std::string& name) {
  if (SubscribeChannelPtr ch = findChannel(name)) return ch;
  std::unique_lock lock(mapMu_);
  auto [it, inserted] = listMap.try_emplace(name, nullptr);
  if (inserted) it->second = std::make_shared<subscribeChannel>(name);
  return it->second;
}

void SubscribeCenter::SubscribeChannel(const std::string& channel, std::any id, SubscribeCallBack cb) {
  int64_t n = checkGetChannel(channel)->Set(corekit::CanonicalAny(std::move(id)), std::move(cb));
  if (OnSubChannel) OnSubChannel(channel, n);
}

void SubscribeCenter::SubscribeAllChannel(std::any id, SubscribeCallBack cb) {
  int64_t n = allTopic->Set(corekit::CanonicalAny(std::move(id)), std::move(cb));
  if (OnSubChannel) OnSubChannel("*", n);
}

int64_t SubscribeCenter::UnsubscribeChannelV0(const std::string& channel, const std::any& id) {
  SubscribeChannelPtr ch = findChannel(channel);
  if (!ch) return -1;
  auto [removed, left] = ch->Remove(corekit::CanonicalAny(id));
  if (removed && OnUnSubChannel) OnUnSubChannel(channel, left);
  return left;
}

bool SubscribeCenter::UnsubscribeChannel(const std::string& channel, const std::any& id) {
  SubscribeChannelPtr ch = findChannel(channel);
  if (!ch) return false;
  auto [removed, left] = ch->Remove(corekit::CanonicalAny(id));
  if (removed && OnUnSubChannel) OnUnSubChannel(channel, left);
  return removed;
}

bool SubscribeCenter::UnSubscribeAllChannel(const std::any& id) {
  auto [removed, left] = allTopic->Remove(corekit::CanonicalAny(id));
  if (removed && OnUnSubChannel) OnUnSubChannel("*", left);
  return removed;
}

int64_t SubscribeCenter::ChannelSubscribeCount(const std::string& channel) const {
  SubscribeChannelPtr ch = findChannel(channel);
  return ch ? ch->Count() : 0;
}

int64_t SubscribeCenter::DispatchData(const std::string& channel, const std::any& sender, const std::any& data,
                                      const std::any& tag) {
  Monitor_Push->Delta(1);
  int64_t sum = 0;
  if (AllTopicDispFlag.load() == 1) sum = dispatchChannel(allTopic, channel, sender, data, tag);
  if (SubscribeChannelPtr ch = findChannel(channel)) sum += dispatchChannel(ch, channel, sender, data, tag);
  return sum;
}

// A dispatch that finds the channel busy waits its turn: only a dispatch
// that has run past the stall limit makes the others give up, so a message
// is never dropped for arriving while another one is delivered. The flag
// holds the running dispatch's start, taken in the same step as the flag,
// so a waiter never measures it by an older dispatch's time.
namespace {

// Steady seconds, never 0: a step of the wall clock neither makes a running
// dispatch look stalled nor hides a stalled one.
int64_t steadySecs() { return std::max<int64_t>(corekit::SteadyNanos() / 1000000000, 1); }

}  // namespace

subscribeChannel::DispTurn subscribeChannel::acquireDisp(int64_t stallSecs) {
  int64_t start = steadySecs();
  int64_t held = 0;
  if (!dispflag.compare_exchange_strong(held, start)) {
    if (dispOwner_.load() == std::this_thread::get_id()) {
      return start - held > stallSecs ? DispTurn::kStalled : DispTurn::kInside;
    }
    waiters_.fetch_add(1);
    std::unique_lock lock(idleMu_);
    for (;;) {
      held = 0;
      start = steadySecs();
      if (dispflag.compare_exchange_strong(held, start)) break;
      if (start - held > stallSecs) {
        waiters_.fetch_sub(1);
        return DispTurn::kStalled;
      }
      idleCv_.wait_for(lock, std::chrono::milliseconds(100));
    }
    waiters_.fetch_sub(1);
  }
  dispOwner_ = std::this_thread::get_id();
  lastdisp_t = corekit::NowUnix();
  return DispTurn::kTaken;
}

void subscribeChannel::releaseDisp() {
  dispOwner_ = std::thread::id();
  dispflag = 0;
  if (waiters_.load() > 0) {
    std::lock_guard lock(idleMu_);
    idleCv_.notify_all();
  }
}

int64_t SubscribeCenter::dispatchChannel(const SubscribeChannelPtr& ch, const std::string& channel,
                                         const std::any& sender, const std::any& data, const std::any& tag) {
  const uint8_t mode = DispMode.load();
  if (mode == 1) return deliver(ch, channel, sender, data, tag);
  if (mode == 2) {
    ch->dispflag = steadySecs();  // marks without refusing
  } else if (const auto turn = ch->acquireDisp(kCongestedSecs); turn != subscribeChannel::DispTurn::kTaken) {
    if (turn == subscribeChannel::DispTurn::kInside) return -1;
    std::string warn = corekit::Sprintf("[%s][警告]通道[%s]逻辑执行堵塞, lastdispinfo:%s\r\n", NowString(), ch->id,
                                        ch->LastDispStr());
    std::fputs(("[SubscribeCenter]" + warn).c_str(), stderr);
    std::lock_guard lock(ch->mu_);
    ch->lastdispwarn = std::move(warn);
    return -1;
  }
  struct Done {
    subscribeChannel& ch;
    ~Done() { ch.releaseDisp(); }
  } done{*ch};
  {
    std::lock_guard lock(ch->mu_);
    ch->lastdispstr = corekit::Sprintf("[%s] goid:%d", NowString(), GetCurrentThreadID());
  }
  return deliver(ch, channel, sender, data, tag);
}

int64_t SubscribeCenter::deliver(const SubscribeChannelPtr& ch, const std::string& channel, const std::any& sender,
                                 const std::any& data, const std::any& tag) {
  ch->lastdisp_t = corekit::NowUnix();
  std::shared_ptr<const subscribeChannel::SubList> subs = ch->Snapshot();
  bool stop = false;
  int64_t n = 0;
  for (const auto& sub : *subs) {
    if (!sub.cb) continue;
    if (handOver(ch, sub, channel, sender, data, tag, stop)) n++;
    if (stop) break;
  }
  return n;
}

bool SubscribeCenter::handOver(const SubscribeChannelPtr& ch, const subscribeChannel::Subscriber& sub,
                               const std::string& channel, const std::any& sender, const std::any& data,
                               const std::any& tag, bool& stop) {
  if (!asynExec.load()) {
    Monitor_Exec->Delta(1);
    if (OnFilter && !OnFilter(sender, channel, sub.id, data, tag, stop)) return false;
    return sub.cb(sender, channel, sub.id, data, tag, stop);
  }
  auto rec = std::make_shared<MultiGroupTaskRec>();
  rec->arg = std::make_shared<async_rec>(async_rec{sub.cb, sender, channel, sub.id, data, tag, ch, shared_from_this()});
  rec->Cb = onAsyncTask;
  if (corekit::Error err = InnerTask()->PostTask(sub.id, std::move(rec))) {
    pushFailed(ch, sub, channel, sender, data, tag, err);
    return false;
  }
  ch->pushMonitor->Delta(1);
  return true;
}

void SubscribeCenter::pushFailed(const SubscribeChannelPtr& ch, const subscribeChannel::Subscriber& sub,
                                 const std::string& channel, const std::any& sender, const std::any& data,
                                 const std::any& tag, const corekit::Error& err) {
  ch->fail_cnt.fetch_add(1);
  if (OnPushFail) {
    OnPushFail(sender, channel, sub.id, data, tag);
    return;
  }
  std::string text = corekit::Sprintf("[%s][%s]压入订阅者[%s](channelid:%s, data:%s), 处理任务队列时异常:%s\n",
                                      NowString(), Id, TrimUtf8Buf(corekit::FormatValue(sub.id), 80), channel,
                                      DataText(data), err.Error());
  {
    std::lock_guard lock(ch->mu_);
    ch->TaskPushFailMsg = text;
  }
  std::lock_guard lock(warnMu_);
  LastWarn_TaskPush = std::move(text);
}

void SubscribeCenter::onAsyncTask(MultiGroupTaskRec& rec) {
  const auto& a = *std::any_cast<const std::shared_ptr<async_rec>&>(rec.arg);
  SubscribeCenter& centre = *a.owner;
  a.channel->popMonitor->Delta(1);
  centre.Monitor_Exec->Delta(1);
  bool stop = false;  // has no effect here
  if (centre.OnFilter && !centre.OnFilter(a.sender, a.channelid, a.subscribeid, a.data, a.tag, stop)) return;
  a.cb(a.sender, a.channelid, a.subscribeid, a.data, a.tag, stop);
}

std::string SubscribeCenter::LastWarnTaskPush() const {
  std::lock_guard lock(warnMu_);
  return LastWarn_TaskPush;
}

// The default centre.

namespace {

PublishedInstance<SubscribeCenterPtr>& CenterSlot() {
  static auto* slot = new PublishedInstance<SubscribeCenterPtr>();  // lives to the end of the process
  return *slot;
}

}  // namespace

bool CheckDefaultSubscribeCenter() {
  PublishedInstance<SubscribeCenterPtr>& slot = CenterSlot();
  return slot.Published() || slot.TryCreate(NewSubscribeCenter) || slot.WaitPublished();
}

const SubscribeCenterPtr& DefaultSubscribeCenter() {
  if (!CheckDefaultSubscribeCenter()) throw corekit::Panic("DefaultSubscribeCenter创建失败!!!");
  return CenterSlot().Get();
}

}  // namespace utils
