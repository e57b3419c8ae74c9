/*
 * Keeps one shared broker connection and fans its messages out to local subscribers. CheckStart
 * connects once; each connection then starts a thread that subscribes the filters collected so
 * far, while SubEx subscribes later ones itself. Two locks split the state: lk covers the filter
 * table, cltMu the client and the run threads. A run knows its connection by the number it was
 * given, so a newer connection, a loss or Close ends it. SubEx and Unsub take cltMu, through
 * client(), while holding lk, so code that holds cltMu must not take lk.
 */
#include "vek-plugs/3rd/mqtt/mqtt_operator.h"

#include <algorithm>
#include <chrono>

#include "corekit/catch_panic.h"
#include "corekit/format.h"
#include "corekit/time_text.h"
#include "hux/goutils/utils/logger.h"
#include "hux/goutils/utils/time_helpers.h"
#include "vek-plugs/3rd/mqtt/delivery.h"

namespace mqtt {
namespace {

constexpr corekit::Duration kSubWait = 3 * corekit::Second;
constexpr corekit::Duration kPubWait = corekit::Second;
constexpr corekit::Duration kMaxRetryPause = 30 * corekit::Second;

// How the log names an operator: by its broker.
std::string operatorName(const std::string& key) {
  corekit::StrMap conf;
  conf.URLFormDecode(key);
  return "mqtt operator " + conf.StringByName("addr", "");
}

}  // namespace

MqttOperator::MqttOperator(const std::string& key) : ex(subpub::NewSubscribe()), lane(operatorName(key)) {
  confMap.URLFormDecode(key);
}

MqttOperator::~MqttOperator() { Close(); }

PahoClientPtr MqttOperator::client() {
  std::lock_guard g(cltMu);
  return clt;
}

void MqttOperator::setStatus(const std::string& text) {
  std::lock_guard g(statusMu);
  status = text;
}

void MqttOperator::CheckStart() {
  int32_t expected = 0;
  // The exchange lets one caller through, and startedflag never goes back to 0, so connect runs at
  // most once in an operator's life.
  if (startedflag.compare_exchange_strong(expected, 1)) connect();
}

void MqttOperator::connect() {
  const std::string addr = confMap.StringByName("addr", "");
  ClientOptions o;
  o.serverURI = addr;
  o.user = confMap.StringByName("user", "");
  o.pass = o.user.empty() ? "" : confMap.StringByName("pass", "");
  o.clientId = confMap.StringByName("clientid", "");
  o.version = 4;
  // A clean session leaves no subscriptions behind at the broker, so every connection has to
  // subscribe the whole table again.
  o.clean = true;
  o.keepAliveSecs = 30;
  o.connectTimeoutSecs = 30;
  o.minRetrySecs = 1;
  o.maxRetrySecs = 600;
  o.firstRetry = 10 * corekit::Second;
  auto [c, err] = NewPahoClient(o);
  if (err) {
    setStatus(corekit::Sprintf("[%s]尝试进行连接(%s)失败:%s", utils::NowStringEx(), addr, err.Error()));
    return;
  }
  c->OnConnectAttempt = [this](const std::string& uri) {
    setStatus(corekit::Sprintf("[%s]尝试进行连接(%s)", utils::NowStringEx(), uri));
  };
  c->OnConnected = [this, addr] {
    setStatus(corekit::Sprintf("[%s]连接成功(%s)", utils::NowStringEx(), addr));
    ex->Pub("evt", 0, corekit::MakeArgs(int64_t{2}));
    // Set before the run starts: runAlive wants 1 here, and a run that still read 0 would end at
    // once.
    connectStatus.store(1);
    int32_t idx = connectIdx.fetch_add(1) + 1;
    {
      // closing is read under the lock that Close sets it under, so no run is added once Close has
      // set it. The new thread needs this lock in leaveRun too, and therefore finds its own entry
      // already in runs.
      std::lock_guard g(cltMu);
      if (closing.load()) return;
      runs.push_back(std::thread([this, idx] {
        corekit::DeferCatchPanic([&] { innerSublst(idx); });
        leaveRun();
      }));
    }
    runCv.notify_all();  // a run of an earlier connection pausing ends now
  };
  c->OnConnectionLost = [this](const std::string& cause) {
    ex->Pub("evt", 0, corekit::MakeArgs(int64_t{5}, cause));
    setStatus(corekit::Sprintf("[%s]丢失连接:%s", utils::NowStringEx(), cause));
    connectStatus.store(0);
    subflag.store(0);
    runCv.notify_all();
  };
  c->OnMessage = [hub = ex, lane = lane](const Message& m) mutable {
    lane.PushPub(hub, m.topic, corekit::MakeArgs(m.payload));
  };
  {
    // Stored before Start, because the run of a quick connection asks client() for it.
    std::lock_guard g(cltMu);
    clt = c;
  }
  c->Start();
}

void MqttOperator::leaveRun() {
  std::lock_guard g(cltMu);
  const auto self = std::this_thread::get_id();
  auto it = std::find_if(runs.begin(), runs.end(), [&](const std::thread& t) { return t.get_id() == self; });
  if (it == runs.end()) return;  // Close took it and joins it
  it->detach();
  runs.erase(it);
}

// Three things end a run: Close, a loss, and a newer connection. The number is needed for the
// last: after a loss and a reconnect connectStatus is 1 again, but connectIdx has gone from 1 to
// 2, so run 1 still ends.
bool MqttOperator::runAlive(int32_t idx) const {
  return !closing.load() && connectIdx.load() == idx && connectStatus.load() == 1;
}

bool MqttOperator::runGoesOn(int32_t idx, corekit::Duration d) {
  std::unique_lock g(cltMu);
  // cltMu is released during the wait. The state is read anew afterwards, so a timeout and an
  // early wake-up need no telling apart.
  runCv.wait_for(g, std::chrono::nanoseconds(d), [&] { return !runAlive(idx); });
  return runAlive(idx);
}

void MqttOperator::innerSublst(int32_t idx) {
  std::vector<std::pair<std::string, std::string>> entries;
  {
    // Raising subflag and copying the table in one hold of lk leaves no gap: a filter SubEx added
    // earlier is in the copy, and a SubEx that comes later sees 1 and subscribes its filter
    // itself.
    std::lock_guard g(lk);
    subflag.store(1);
    entries.assign(sublst.begin(), sublst.end());
  }
  setStatus(corekit::Sprintf("[%s]正在进行订阅", corekit::NowString()));
  const auto start = std::chrono::steady_clock::now();
  int64_t errors = 0;
  const int64_t total = static_cast<int64_t>(entries.size());
  for (int64_t i = 0; i < total; i++) {
    const std::string& filter = entries[static_cast<size_t>(i)].second;
    // Each filter begins with the first pause again. At the default of 1 s, a filter refused over
    // and over waits 1, 2, 4, 8, 16 and then 30 s each time, since 32 is cut to kMaxRetryPause.
    corekit::Duration pause = RetryPause.load();
    for (;;) {
      if (!runAlive(idx)) return;
      setStatus(corekit::Sprintf("[%s]正在进行订阅主题:%s, %d/%d", corekit::NowString(), filter, i + 1, total));
      corekit::Error err = innerSubtopic(filter);
      if (!err) break;
      utils::AppLogger().ErrTypef("mqtt", "[innerSublst]订阅主题[%s]失败, err:%s", filter, err.Error());
      errors++;
      // A filter the broker keeps refusing must not hammer it.
      if (!runGoesOn(idx, pause)) return;
      pause = std::min(pause * 2, kMaxRetryPause);
    }
  }
  {
    std::lock_guard g(lk);
    subN = static_cast<int64_t>(sublst.size());
  }
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
  setStatus(corekit::Sprintf("[%s]订阅完成, 主题数量:%d, 耗时:%d(ms), 错误次数:%d", corekit::NowString(), total,
                             static_cast<int64_t>(ms.count()), errors));
}

corekit::Error MqttOperator::innerSubtopic(const std::string& filter) {
  // Works on its own copy of the pointer, so cltMu is free during the wait and Close can take clt
  // meanwhile.
  auto c = client();
  if (!c) return corekit::NewError("连接尚未创建");
  corekit::Error err = c->Subscribe({{filter, 0}}, kSubWait);
  if (err == ErrWaitTimeout()) return corekit::NewError("订阅失败:等待响应超时");
  return err;
}

corekit::Error MqttOperator::SubEx(const std::string& id, const std::string& brokerFilter,
                                   const std::string& localFilter, subpub::SubCallback fn) {
  if (!client()) return corekit::NewError("连接尚未创建");
  const std::string local = localFilter.empty() ? brokerFilter : localFilter;
  // Held until the broker has answered, for up to kSubWait, so an Unsub cannot slip in between the
  // table entry and its subscription.
  std::lock_guard g(lk);
  // A result of 1 is taken as the first subscription to this local filter. Others join it at the
  // hub without a word to the broker, and the broker filter given first stays in force.
  if (ex->SubR(id, local, std::move(fn)) != 1) return {};
  sublst[local] = brokerFilter;
  subN = static_cast<int64_t>(sublst.size());
  // With no run begun on this connection, the entry simply waits in sublst for the next run to
  // pick it up.
  if (subflag.load() != 1) return {};
  if (corekit::Error err = innerSubtopic(brokerFilter)) {
    utils::AppLogger().ErrTypef("mqtt", "订阅主题[%s]失败, err:%s", brokerFilter, err.Error());
    ex->UnsubR(id, local);
    return err;
  }
  return {};
}

void MqttOperator::Unsub(const std::string& id, const std::string& localFilter) {
  std::lock_guard g(lk);
  // While others remain on the local filter, the broker subscription stays. After the last one,
  // the table turns the local filter back into the broker filter to unsubscribe.
  if (ex->UnsubR(id, localFilter) > 0) return;
  auto it = sublst.find(localFilter);
  if (it == sublst.end()) return;
  std::string filter = it->second;
  sublst.erase(it);
  if (auto c = client()) c->Unsubscribe({filter}, 0);
}

corekit::Error MqttOperator::Pub(const std::string& topic, int qos, bool retain, const corekit::Bytes& payload) {
  auto c = client();
  if (!c) return corekit::NewError("MQTT:连接尚未创建");
  if (!c->IsConnected()) return corekit::NewError("MQTT:尚未建立连接");
  corekit::Error err = c->Publish(topic, payload.view(), qos, retain, std::nullopt, kPubWait);
  if (err == ErrWaitTimeout()) return corekit::NewError("MQTT:等待响应超时");
  return err;
}

std::string MqttOperator::GetStatus(const corekit::Args&) {
  std::string st;
  {
    std::lock_guard g(statusMu);
    st = status;
  }
  int64_t n;
  {
    std::lock_guard g(lk);
    n = subN;
  }
  return corekit::Sprintf("%s, connectstatus:%d, ex:%s, sublst-n:%d%s", st, connectStatus.load(), ex->Status(), n,
                          lane.DroppedText());
}

// The client is taken out under cltMu, so a second call, such as the destructor's, finds neither
// client nor runs and does nothing more. The notify wakes runs out of their retry pauses.
corekit::Error MqttOperator::Close() {
  PahoClientPtr c;
  std::vector<std::thread> done;
  {
    std::lock_guard g(cltMu);
    closing.store(true);
    c.swap(clt);
  }
  runCv.notify_all();
  if (c) c->Close(100 * corekit::Millisecond);
  {
    std::lock_guard g(cltMu);
    done.swap(runs);
  }
  // Joined without cltMu, which a run that is ending still needs in leaveRun.
  for (std::thread& t : done) t.join();
  return {};
}

}  // namespace mqtt
