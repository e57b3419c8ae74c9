#include "hux/plg/plgnet/wsclt_test_plg.h"

#include <condition_variable>
#include <thread>

#include "corekit/clock.h"
#include "corekit/format.h"
#include "corekit/random.h"
#include "corekit/time_text.h"
#include "hux/MyProj/PrjHttpWs/ws_http_clt.h"
#include "hux/goutils/utils/duration_text.h"
#include "hux/goutils/utils/random_text.h"
#include "hux/goutils/utils/time_wheel_default.h"
#include "hux/plg/plgbase/plug_notify.h"
#include "hux/plg/plgbase/plug_create.h"
#include "hux/plg/plgnet/conf_apply.h"
#include "hux/plg/plgnet/plug_status_reply.h"
#include "hux/plg/plgnet/ws_loop_thread.h"

namespace plgnet {

// One test client: the topic client's loop thread and a publishing
// thread, which ends when the client is stopped.
class ProjWsCltTestPlug::TestClient {
 public:
  explicit TestClient(PrjHttpWs::WsHttpCltPtr c) : clt(std::move(c)) {}
  ~TestClient() {
    Stop();
    Join();
  }

  void Run(std::shared_ptr<const std::vector<std::string>> topics, int64_t dataN, corekit::Duration pause) {
    loop_.Run(clt);
    pub_ = std::thread([this, topics = std::move(topics), dataN, pause] {
      publishUntilStopped(*topics, dataN, pause);
      pubEnded_.store(true);
    });
  }
  // Once; true for the call that stopped it.
  bool Stop() {
    {
      std::lock_guard lock(mu_);
      if (stopped_) return false;
      stopped_ = true;
    }
    wake_.notify_all();
    clt->Stop();
    return true;
  }
  bool Ended() const { return pubEnded_.load() && loop_.Ended(); }
  void Join() {
    loop_.StopAndJoin();
    if (pub_.joinable()) pub_.join();
  }

  const PrjHttpWs::WsHttpCltPtr clt;

 private:
  void publishUntilStopped(const std::vector<std::string>& topics, int64_t dataN, corekit::Duration pause) {
    auto pick = [&] { return topics[static_cast<size_t>(corekit::RandIntn(static_cast<int64_t>(topics.size())))]; };
    clt->SubScribleTopic(pick());
    std::unique_lock lock(mu_);
    while (!stopped_) {
      lock.unlock();
      wrapper::SuperValue msg = wrapper::NewSVObject();
      msg.SetKeyString("text", utils::RandKeyString(dataN));
      msg.SetKeyInt("t", corekit::Now().Unix());
      // Lost while not connected, as a load test may.
      (void)clt->PublishMessage(pick(), std::any(msg));
      lock.lock();
      wake_.wait_for(lock, std::chrono::nanoseconds(pause), [&] { return stopped_; });
    }
  }

  std::mutex mu_;
  std::condition_variable wake_;
  bool stopped_ = false;  // guarded by mu_
  std::atomic<bool> pubEnded_{false};
  WsLoopThread loop_;
  std::thread pub_;
};

namespace {

corekit::Error CheckRange(std::string_view name, int64_t v, int64_t lo, int64_t hi) {
  if (v >= lo && v <= hi) return {};
  return corekit::NewError(corekit::Sprintf("%s超出范围:%d(%d-%d)", name, v, lo, hi));
}

}  // namespace

ProjWsCltTestPlug::ProjWsCltTestPlug() = default;

ProjWsCltTestPlug::~ProjWsCltTestPlug() {
  std::vector<std::shared_ptr<TestClient>> clients;
  {
    std::lock_guard lock(mu_);
    clients.swap(clients_);
  }
  clients.clear();  // each stops and joins
  monitors_.Remove();
}

corekit::Error ProjWsCltTestPlug::ReloadConf(const wrapper::SuperValue& conf) {
  {
    std::lock_guard lock(mu_);
    monitors_.Create();
    if (std::string u = conf.StringByName("url", ""); !u.empty()) url = u;
  }
  if (!conf.Exists("do")) return {};
  wrapper::SuperValue d = conf.ValueByName("do");
  WsTestParams p;
  p.url = d.StringByName("url", "");
  p.clientN = d.AsInt64("client-n", p.clientN);
  p.topicN = d.AsInt64("topic-n", p.topicN);
  p.dataN = d.AsInt64("data-n", p.dataN);
  p.secs = d.AsInt64("secs", p.secs);
  p.sleepMs = d.AsInt64("sleepms", p.sleepMs);
  return StartTest(p);
}

int64_t ProjWsCltTestPlug::reap() {
  std::vector<std::shared_ptr<TestClient>> done;
  int64_t live = 0;
  {
    std::lock_guard lock(mu_);
    for (auto it = clients_.begin(); it != clients_.end();) {
      if ((*it)->Ended()) {
        done.push_back(std::move(*it));
        it = clients_.erase(it);
      } else {
        ++it;
      }
    }
    live = static_cast<int64_t>(clients_.size());
  }
  return live;  // done joins outside the lock; its threads have ended
}

corekit::Error ProjWsCltTestPlug::StartTest(const WsTestParams& p) {
  std::string target;
  {
    std::lock_guard lock(mu_);
    target = url.empty() ? p.url : url;
  }
  if (target.empty()) return corekit::NewError("缺少url");
  for (auto [name, v, lo, hi] : {std::tuple{"client-n", p.clientN, int64_t{0}, kMaxWsTestClients},
                                 std::tuple{"topic-n", p.topicN, int64_t{1}, int64_t{10000}},
                                 std::tuple{"data-n", p.dataN, int64_t{0}, int64_t{65536}},
                                 std::tuple{"secs", p.secs, int64_t{1}, int64_t{86400}},
                                 std::tuple{"sleepms", p.sleepMs, kMinWsTestPauseMs, int64_t{3600000}}}) {
    if (auto err = CheckRange(name, v, lo, hi)) return err;
  }
  if (int64_t live = reap(); live + p.clientN > kMaxWsTestClients) {
    return corekit::NewError(corekit::Sprintf("测试客户端过多:%d(最多%d)", live + p.clientN, kMaxWsTestClients));
  }
  test_dura.store(p.secs * corekit::Second);
  auto topics = std::make_shared<std::vector<std::string>>();
  for (int64_t i = 0; i < p.topicN; i++) topics->push_back(utils::RandHexString(24));
  for (int64_t i = 0; i < p.clientN; i++) startClient(target, topics, p);
  return {};
}

void ProjWsCltTestPlug::startClient(const std::string& target,
                                    const std::shared_ptr<const std::vector<std::string>>& topics,
                                    const WsTestParams& p) {
  auto c = PrjHttpWs::NewWsHttpClt(target, "");
  c->ws->Owner = GetPlugID();
  // The plugin joins every client before its counters go.
  c->OnConnectedFunc = [this](PrjHttpWs::WsHttpClt&) { online_n.fetch_add(1); };
  c->ConfigWsOnDis([this](PrjHttpWs::WsClient&) { online_n.fetch_sub(1); });
  auto tc = std::make_shared<TestClient>(c);
  {
    std::lock_guard lock(mu_);
    c->ConfigMonitor(monitors_.send, monitors_.recv);
    clients_.push_back(tc);
  }
  start_n.fetch_add(1);
  tc->Run(topics, p.dataN, p.sleepMs * corekit::Millisecond);
  std::weak_ptr<ProjWsCltTestPlug> weak = std::static_pointer_cast<ProjWsCltTestPlug>(shared_from_this());
  std::weak_ptr<TestClient> weakClient = tc;
  utils::AfterExecute(std::any(corekit::ObjectPtr(c)), p.secs * corekit::Second, [weak, weakClient] {
    // The plugin first: a client must never outlive it here.
    auto self = weak.lock();
    if (!self) return;
    if (auto client = weakClient.lock(); client && client->Stop()) self->stop_n.fetch_add(1);
  });
}

std::pair<std::any, corekit::Error> ProjWsCltTestPlug::OnObjectNotify(const std::any&, int64_t event,
                                                                      const std::any& data) {
  return plgbase::HandleObjectNotify(event, data, *this, [this] { ReleaseFlag.store(1); });
}

HttpResult ProjWsCltTestPlug::OnHttpStatus(PlgHttpRec& rec) {
  WsMonitors m;
  {
    std::lock_guard lock(mu_);
    m = monitors_;
  }
  wrapper::SuperValue v = wrapper::NewSVObject();
  v.SetKeyString("send-info", SpeedText(m.send));
  v.SetKeyString("recv-info", SpeedText(m.recv));
  v.SetKeyInt("online-n", online_n.load());
  v.SetKeyInt("start-n", start_n.load());
  v.SetKeyInt("stop-n", stop_n.load());
  v.SetKeyString("dura", utils::DurationStr(test_dura.load()));
  ReplyStatusObject(rec, v, false);
  return {};
}

HttpResult ProjWsCltTestPlug::OnHttpDo(PlgHttpRec& rec) {
  if (rec.QryAsInt("action", 0) != 1) {
    wrapper::SuperValue v = wrapper::NewSVObject();
    v.SetKeyString("action-1", "请求断线");
    ReplyStatusObject(rec, v, false);
    return {};
  }
  WsTestParams p;
  p.url = rec.QryAsStringEx("url", "", false);
  p.clientN = rec.QryAsInt("client-n", p.clientN);
  p.topicN = rec.QryAsInt("topic-n", p.topicN);
  p.dataN = rec.QryAsInt("data-n", p.dataN);
  p.secs = rec.QryAsInt64("secs", p.secs);
  p.sleepMs = rec.QryAsInt64("sleepms", p.sleepMs);
  if (auto err = StartTest(p)) {
    rec.ResponseJSONValues("code", -1, "msg", err.Error());
  } else {
    rec.ResponseJSONValues("code", 0, "msg", "测试开始", "t", corekit::NowString());
  }
  return {};
}

std::pair<std::any, corekit::Error> CreateProjWsCltTestPlugFunc(const corekit::Args& args) {
  return plgbase::CreatePlugWithID<ProjWsCltTestPlug>(args);
}

}  // namespace plgnet
