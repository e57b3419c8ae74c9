#include "hux/plg/wredis/plg_ex_redis.h"

#include "corekit/clock.h"
#include "corekit/format.h"
#include "corekit/time_text.h"
#include "hux/MyProj/wrapper/super_value.h"
#include "hux/goutils/utils/default_workers.h"
#include "hux/goutils/utils/logger.h"
#include "hux/goutils/utils/panic_handler.h"
#include "hux/goutils/utils/placeholder_values.h"
#include "hux/goutils/utils/time_wheel_default.h"
#include "hux/plg/plgbase/plug_create.h"
#include "hux/plg/plgbase/plug_notify.h"
#include "hux/plg/plgbase/process_texts.h"
#include "hux/plg/wredis/publish_data.h"
#include "hux/plg/wredis/redis_inner.h"
#include "hux/plg/wredis/wredis_texts.h"

namespace wredis {
namespace {

const corekit::Error& ErrNoRedisClt = corekit::NewProcessError("Redis连接尚未进行创建");
const corekit::Error& ErrNotConnected = corekit::NewProcessError("尚未建立连接");
const corekit::Error& ErrNotConnectedValue = corekit::NewProcessError("尚未建立连接!");
const corekit::Error& ErrOddPairs = corekit::NewProcessError("kv Pairs 长度必须是双数");

// Commands of the hub bring no time-out of their own; a subscription
// check waits no longer than this for the server.
constexpr std::chrono::seconds kSubscribeCheck{3};
constexpr corekit::Duration kDrainWait = 30 * corekit::Second;

}  // namespace

PlgExRedis::PlgExRedis() {
  warnlst->ConfigMaxSize(1024);
  cachewks->ConfigWorkType(2);
  cachewks->ConfigMinWork(3).ConfigMaxWork(5);
  // The hook runs inside this plugin's own unsubscribe calls, so the
  // plugin outlives it.
  data_ex->OnUnSubChannel = [this](const std::string& channel, int64_t left) {
    if (left > 0 || channel == "*") return;
    postOwn([channel](PlgExRedis& p) { p.unsubscribeTask(channel); });
  };
}

// Not from a task of its own: the destructor may run on one.
PlgExRedis::~PlgExRedis() { release(false); }

std::shared_ptr<PlgExRedis> PlgExRedis::self() {
  return std::static_pointer_cast<PlgExRedis>(shared_from_this());
}

std::shared_ptr<redis::RedisClient> PlgExRedis::client() const {
  std::lock_guard lock(mu);
  return redisclt;
}

void PlgExRedis::postOwn(std::function<void(PlgExRedis&)> fn) {
  std::weak_ptr<PlgExRedis> weak = self();
  (void)utils::DefaultWorkers()->PostTaskFunc(std::any(PlugId), [weak, fn = std::move(fn)] {
    if (auto s = weak.lock(); s && !s->IsRelease()) fn(*s);
  });
}

corekit::Error PlgExRedis::ReloadConf(const wrapper::SuperValue& conf) {
  if (!conf || !conf.Val()) return {};
  bool first = false;
  {
    std::lock_guard lock(mu);
    first = !configured;
    configured = true;
  }
  if (first) {
    for (const auto& m : {monitor_send, recv.monitor_recv, monitor_push}) utils::DefaultMonitorCenter()->AddMonitor(m);
    cachewks->Start();
    utils::DefaultMonitorCenter()->AddMonitor(cachewks->Monitor_push);
  }
  bool changed = false;
  {
    std::lock_guard lock(mu);
    auto take = [&](const char* key, std::string& field, bool fileName) {
      if (!conf.Exists(key)) return;
      std::string v = utils::ReplacePlaceholder(conf.StringByName(key, ""), "$$", "$$");
      if (fileName) v = plgbase::ReplacePlaceholderForFileName(v);
      if (v != field) {
        field = v;
        changed = true;
      }
    };
    take("user", settings.user, false);
    take("pass", settings.pass, false);
    take("addr", settings.addr, true);
    if (conf.Exists("usecache")) UseCache.store(IsTrueText(conf.StringByName("usecache", ""), true));
    if (conf.Exists("pool-size")) {
      const int64_t n = ParseDecimalOr(conf.StringByName("pool-size", ""), 50);
      if (n != settings.poolSize) {
        settings.poolSize = n;
        changed = true;
        cachewks->ConfigMaxWork(static_cast<int32_t>(n));
      }
    }
  }
  if (changed) postOwn([](PlgExRedis& p) { p.reconnect(); });
  return {};
}

void PlgExRedis::closeRedis() {
  std::shared_ptr<redis::PatternSubscription> sub;
  std::shared_ptr<redis::RedisClient> clt;
  {
    std::lock_guard lock(mu);
    sub = std::move(redisclt_sub);
    clt = std::move(redisclt);
    subChannels.clear();
  }
  if (sub) sub->Close();
  if (clt) clt->Close();
}

void PlgExRedis::reconnect() {
  closeRedis();
  std::string addr;
  {
    std::lock_guard lock(mu);
    if (released) return;
    addr = settings.addr;
    if (!addr.empty()) {
      redisclt = std::make_shared<redis::RedisClient>(redis::ClientOptions{addr, settings.user, settings.pass});
    }
  }
  if (!addr.empty()) pingLater(addr);
  ReSub();
}

void PlgExRedis::pingLater(const std::string& addr) {
  std::weak_ptr<PlgExRedis> weak = self();
  utils::AfterExecute(std::any(PlugId), corekit::Second, [weak, addr] {
    auto s = weak.lock();
    if (!s || s->IsRelease()) return;
    auto c = s->client();
    if (!c) return;
    if (auto err = c->Do({"PING"}, redis::RedisClient::Clock::now() + kSubscribeCheck).second) {
      {
        std::lock_guard lock(s->mu);
        s->last_warning = corekit::Sprintf("[%s]redis connect ping err:%s", corekit::NowString(), err.Error());
      }
      utils::AppLogger().WarnTypef(s->PlugId, "[%s]与Redis[%s]建立连接失败, PING err:%s", s->PlugId, addr,
                                   err.Error());
    } else {
      utils::AppLogger().InfoTypef(s->PlugId, "[%s]与Redis[%s]建立连接成功, PING成功", s->PlugId, addr);
    }
  });
}

void PlgExRedis::ReSub() {
  std::vector<std::string> channels;
  {
    std::lock_guard lock(mu);
    for (const auto& [ch, t] : redis_sub_kv) channels.push_back(ch);
  }
  for (const auto& ch : channels) (void)innerSubscribeRedis(ch);
}

void PlgExRedis::ReqDis() { closeRedis(); }

corekit::Error PlgExRedis::innerSubscribeRedis(const std::string& channel) {
  auto c = client();
  if (!c) {
    warnlst->LogMsg("尚未分配redisclt");
    return ErrNotConnected;
  }
  // The subscription connection dials by itself; a server that does not
  // answer now counts as a failed subscription.
  if (auto err = c->Do({"PING"}, redis::RedisClient::Clock::now() + kSubscribeCheck).second) {
    warnlst->LogMsg("订阅[%s]失败:%s", channel, err.Error());
    return err;
  }
  std::shared_ptr<redis::PatternSubscription> sub;
  bool startThread = false;
  {
    std::lock_guard lock(mu);
    if (released || redisclt != c) return ErrNotConnected;
    if (!redisclt_sub) {
      redisclt_sub = std::make_shared<redis::PatternSubscription>(
          redis::ClientOptions{settings.addr, settings.user, settings.pass});
      subChanged.notify_all();
    }
    sub = redisclt_sub;
    subChannels.insert(channel);
    redis_sub_kv[channel] = corekit::Now();
    int32_t idle = 0;
    startThread = recvpub_flag.compare_exchange_strong(idle, 1);
    if (startThread) recvThread = std::thread([this] { utils::CallWithPanicHandler([this] { recvLoop(); }); });
  }
  sub->PSubscribe(ExactPattern(channel));
  return {};
}

void PlgExRedis::recvLoop() {
  std::shared_ptr<redis::PatternSubscription> last;
  std::unique_lock lock(mu);
  while (!released) {
    // A reconnect closes the subscription read here and opens another:
    // the loop goes on with the new one.
    if (redisclt_sub && redisclt_sub != last) {
      last = redisclt_sub;
      lock.unlock();
      last->Run([this](const std::string&, const std::string& channel, const corekit::Bytes& payload) {
        onMessage(channel, payload);
      });
      lock.lock();
      continue;
    }
    subChanged.wait(lock, [&] { return released || (redisclt_sub && redisclt_sub != last); });
  }
  recvpub_flag.store(0);
}

void PlgExRedis::onMessage(const std::string& channel, const corekit::Bytes& payload) {
  const auto start = recv.Begin(channel, payload);
  try {
    data_ex->DispatchData(channel, std::any(), std::any(payload), std::any());
  } catch (...) {
    utils::PanicHandler();
  }
  recv.End(channel, payload, start);
}

void PlgExRedis::SubscribeChannel(const std::string& channel, std::any id, utils::SubscribeCallBack cb) {
  const std::any asker = id;
  data_ex->SubscribeChannel(channel, std::move(id), std::move(cb));
  std::weak_ptr<PlgExRedis> weak = self();
  auto err = utils::DefaultWorkers()->PostTaskFunc(std::any(PlugId), [weak, channel, asker] {
    if (auto s = weak.lock(); s && !s->IsRelease()) s->subscribeTask(channel, asker);
  });
  if (err) {
    notifySubscribers(channel, asker, false);
    utils::AppLogger().WarnTypef(PlugId, "[%s]投递订阅信息失败:%s", channel, err.Error());
  }
}

void PlgExRedis::subscribeTask(const std::string& channel, const std::any& asker) {
  bool held = false;
  {
    std::lock_guard lock(mu);
    held = redis_sub_kv.count(channel) > 0 && subChannels.count(channel) > 0;
  }
  if (held) {
    notifySubscribers(channel, asker, true);
    return;
  }
  if (innerSubscribeRedis(channel)) {
    utils::AppLogger().InfoTypef(PlugId, "[%s]失败", channel);
    notifySubscribers(channel, asker, false);
    utils::AppLogger().WarnTypef(PlugId, "[%s]订阅失败", channel);
    return;
  }
  utils::AppLogger().InfoTypef(PlugId, "[%s]订阅成功", channel);
  notifySubscribers(channel, asker, true);
}

void PlgExRedis::notifySubscribers(const std::string& channel, const std::any& asker, bool ok) {
  data_ex->DispatchData(channel, asker, std::any(), std::any(int64_t{ok ? 1 : 0}));
}

bool PlgExRedis::UnsubscribeChannel(const std::string& channel, const std::any& id) {
  return data_ex->UnsubscribeChannel(channel, id);
}

void PlgExRedis::unsubscribeTask(const std::string& channel) {
  std::shared_ptr<redis::PatternSubscription> sub;
  {
    std::lock_guard lock(mu);
    // Someone subscribed again meanwhile: the channel stays.
    if (data_ex->ChannelSubscribeCount(channel) > 0) return;
    if (redis_sub_kv.erase(channel) == 0) return;
    subChannels.erase(channel);
    sub = redisclt_sub;
  }
  if (sub) sub->PUnsubscribe(ExactPattern(channel));
}

int64_t PlgExRedis::GetSubscribeCount() const {
  std::lock_guard lock(mu);
  return static_cast<int64_t>(redis_sub_kv.size());
}

corekit::Error PlgExRedis::DispatchData(const std::string& topic, const std::any&, const std::any& data,
                                        const std::any&) {
  return SendKVs(topic, corekit::Args{data});
}

corekit::Error PlgExRedis::SendKVs(const std::string& topic, const corekit::Args& values) {
  std::any value;
  if (values.size() == 1) {
    value = values[0];
    if (const auto* b = std::any_cast<corekit::Bytes>(&value)) {
      monitor_push->Delta(static_cast<int64_t>(b->size()));
    } else if (const auto* s = std::any_cast<std::string>(&values[0])) {
      value = corekit::Bytes(*s);
      monitor_push->Delta(static_cast<int64_t>(s->size()));
    }
  } else {
    if (values.size() % 2 != 0) return ErrOddPairs;
    auto v = wrapper::NewSVObject();
    v.SetKeyValues(values);
    std::string json = v.AsJSONBytesEx(false, false);
    monitor_push->Delta(static_cast<int64_t>(json.size()));
    value = corekit::Bytes(std::move(json));
  }
  if (UseCache.load()) {
    std::weak_ptr<PlgExRedis> weak = self();
    auto err = cachewks->PostTaskFunc(std::any(topic), [weak, topic, value] {
      auto s = weak.lock();
      if (!s) return;
      if (auto e = s->sendOne(topic, value)) {
        s->setWarnRedis(corekit::Sprintf("[%s][%s]推送数据异常:%s", corekit::NowString(), topic, e.Error()));
      }
    });
    if (err) {
      push_fail_n.fetch_add(1);
      std::lock_guard lock(mu);
      last_warning = corekit::Sprintf("[%s][%s]压入队列异常:%s", corekit::NowString(), topic, err.Error());
    }
    return err;
  }
  auto err = sendOne(topic, value);
  if (err) setWarnRedis(corekit::Sprintf("[%s][%s]推送数据异常:%s", corekit::NowString(), topic, err.Error()));
  return err;
}

void PlgExRedis::setWarnRedis(std::string text) {
  std::lock_guard lock(mu);
  last_warn_redis = std::move(text);
}

corekit::Error PlgExRedis::sendOne(const std::string& topic, const std::any& value) {
  auto c = client();
  if (!c) return ErrNoRedisClt;
  send_n.fetch_add(1);
  {
    std::lock_guard lock(mu);
    redis_push_history[topic] = corekit::Now();
  }
  std::string payload;
  if (const auto* b = std::any_cast<corekit::Bytes>(&value)) {
    payload = b->str();
  } else if (const auto* v = std::any_cast<wrapper::SuperValue>(&value)) {
    payload = v->AsJSONBytesEx(false, false);
  } else {
    send_err_n.fetch_add(1);
    return corekit::NewError(corekit::Sprintf("未知的数据类型:%v", value));
  }
  if (auto err = c->Do({"PUBLISH", topic, payload}).second) {
    send_err_n.fetch_add(1);
    return err;
  }
  last_pub_t.store(corekit::NowUnix());
  monitor_send->Delta(static_cast<int64_t>(payload.size()));
  return {};
}

corekit::Error PlgExRedis::publishOne(const std::string& topic, const std::any& data) {
  return PublishData(client(), topic, data, {send_err_n, last_pub_t, *monitor_send},
                     [this](std::string warn) { setWarnRedis(std::move(warn)); });
}

void PlgExRedis::publishAndReport(const std::string& topic, const std::any& data) {
  auto err = publishOne(topic, data);
  utils::TryCallBack(corekit::ObjectOf(data), std::any(corekit::ObjectPtr(self())), err);
}

int64_t PlgExRedis::Pub(const std::string& topic, int64_t, const corekit::Args& args) {
  // No argument: nothing to publish, a failed publish.
  const std::any data = args.empty() ? std::any() : args[0];
  if (UseCache.load()) {
    std::weak_ptr<PlgExRedis> weak = self();
    auto err = cachewks->PostTaskFunc(std::any(topic), [weak, topic, data] {
      if (auto s = weak.lock()) s->publishAndReport(topic, data);
    });
    if (!err) return 1;
    utils::TryCallBack(corekit::ObjectOf(data), std::any(corekit::ObjectPtr(self())), err);
    return -1;
  }
  auto err = publishOne(topic, data);
  utils::TryCallBack(corekit::ObjectOf(data), std::any(corekit::ObjectPtr(self())), err);
  return err ? -1 : 1;
}

std::pair<std::any, corekit::Error> PlgExRedis::GetValue(const std::string& key) {
  auto c = client();
  if (!c) return {std::any(std::string()), ErrNotConnectedValue};
  auto [r, err] = c->Do({"GET", key});
  if (err) {
    setWarnRedis(corekit::Sprintf("[%s]GET %s err:%s", corekit::NowString(), key, err.Error()));
    return {std::any(std::string()), err};
  }
  return {std::any(r.str), {}};
}

corekit::Error PlgExRedis::SetValue(const std::string& key, const std::any& value) {
  auto c = client();
  if (!c) return ErrNotConnectedValue;
  auto [buf, ok] = utils::TryGetBuf(value);
  auto err = c->Do({"SET", key, ok ? buf : corekit::FormatValue(value)}).second;
  if (err) setWarnRedis(corekit::Sprintf("[%s]SET %s err:%s", corekit::NowString(), key, err.Error()));
  return err;
}

std::pair<bool, corekit::Error> PlgExRedis::RemoveValue(const std::string& key) {
  auto c = client();
  if (!c) return {false, ErrNotConnectedValue};
  auto [r, err] = c->Do({"DEL", key});
  if (err) {
    setWarnRedis(corekit::Sprintf("[%s]Remove %s err:%s", corekit::NowString(), key, err.Error()));
    return {false, err};
  }
  return {r.integer == 1, {}};
}

std::string PlgExRedis::GetPushTopic(corekit::Duration d) const {
  const corekit::Time now = corekit::Now();
  std::string out;
  std::lock_guard lock(mu);
  for (const auto& [topic, t] : redis_push_history) {
    if (now.Sub(t) >= d) continue;
    if (!out.empty()) out += ",";
    out += topic;
  }
  return out;
}

int64_t PlgExRedis::GetPushTopicCount(corekit::Duration d) const {
  const corekit::Time now = corekit::Now();
  int64_t n = 0;
  std::lock_guard lock(mu);
  for (const auto& [topic, t] : redis_push_history) n += now.Sub(t) < d ? 1 : 0;
  return n;
}

std::pair<std::any, corekit::Error> PlgExRedis::OnObjectNotify(const std::any&, int64_t event,
                                                               const std::any& data) {
  return plgbase::HandleObjectNotify(event, data, *this, [this] { release(true); });
}

corekit::Error PlgExRedis::Close() {
  release(true);
  return PlgBase::Close();
}

void PlgExRedis::release(bool drain) {
  std::thread t;
  {
    std::lock_guard lock(mu);
    if (released) return;
    released = true;
    ReleaseFlag.store(1);
    t = std::move(recvThread);
    subChanged.notify_all();
  }
  for (const auto& m : {monitor_send, recv.monitor_recv, monitor_push}) {
    utils::DefaultMonitorCenter()->RemoveMonitorRec(std::any(corekit::ObjectPtr(m)));
  }
  closeRedis();
  if (t.joinable()) t.join();
  // Tasks of this plugin queued or running on the default workers: the
  // later ones see the release flag, the one running is waited for.
  if (drain) (void)utils::DefaultWorkers()->PostTaskFuncAndWait(std::any(PlugId), kDrainWait, [] {});
  utils::DefaultMonitorCenter()->RemoveMonitorRec(std::any(corekit::ObjectPtr(cachewks->Monitor_push)));
  cachewks->Stop();
}

std::pair<std::any, corekit::Error> CreatePlgExRedisFunc(const corekit::Args& args) {
  return plgbase::CreatePlugWithID<PlgExRedis>(args);
}

}  // namespace wredis
