/*
 * Sends data to Redis channels, either at once or through a worker group keyed by topic.
 * DispatchData and Pub both go through post, which calls publish directly or queues
 * publishAndReport; on both ways the outcome goes to the data's callback. The first ReloadConf
 * with a configuration makes the workers, so queued posting fails before it. The mutex guards the
 * worker handle, the closed flag and the last warning, while the counters and the mode flag are
 * atomic.
 */
#include "hux/plg/wredis/redis_pub_plg.h"

#include "corekit/clock.h"
#include "corekit/time_text.h"
#include "hux/goutils/utils/capabilities.h"
#include "hux/plg/plgbase/plug_create.h"
#include "hux/plg/plgnet/plug_status_reply.h"
#include "hux/plg/wredis/publish_data.h"
#include "hux/plg/wredis/wredis_texts.h"
#include "vek-plugs/sp/redis/redis_operator.h"

namespace wredis {
namespace {

const corekit::Error& ErrNotConnected = corekit::NewProcessError("尚未建立连接");

}  // namespace

RedisPubPlg::~RedisPubPlg() { stopWorkers(); }

corekit::Error RedisPubPlg::ReloadConf(const wrapper::SuperValue& conf) {
  if (!conf || !conf.Val()) return {};
  bool first = false;
  {
    std::lock_guard lock(mu);
    // Made once and kept over later reloads, so tasks already queued survive a change of settings.
    // The same test keeps the monitors from being added twice.
    if (!workers) {
      first = true;
      workers = utils::NewMultiGroupTask();
      workers->Id = PlugId;
      workers->ConfigWorkType(2);
      workers->ConfigMinWork(1).ConfigMaxWork(56);
      workers->Start();
    }
  }
  pubsync.store(IsTrueText(conf.StringByName("pub-sync", "true"), false));
  if (first) {
    utils::DefaultMonitorCenter()->AddMonitor(monitor_send);
    utils::DefaultMonitorCenter()->AddMonitor(monitor_recv);
  }
  // Nothing has to stop before the client is replaced, because publish asks for the current client
  // on each call.
  reloadRedis(conf, [] {});
  finishReload();
  return {};
}

// Setting closed under mu makes a later queued post find no workers. Stop is called after mu is
// released: it waits for running tasks, and a task may need mu in publish to store its warning, so
// holding the lock here could deadlock.
void RedisPubPlg::stopWorkers() {
  utils::MultiGroupTaskPtr w;
  {
    std::lock_guard lock(mu);
    closed = true;
    w = workers;
  }
  if (w) w->Stop();
}

corekit::Error RedisPubPlg::Close() {
  // The client first: what the workers still hold fails at once.
  redisInner->Close();
  stopWorkers();
  closeBase();
  PlgBase::Close();
  utils::DefaultMonitorCenter()->RemoveMonitorRec(std::any(corekit::ObjectPtr(monitor_send)));
  utils::DefaultMonitorCenter()->RemoveMonitorRec(std::any(corekit::ObjectPtr(monitor_recv)));
  return {};
}

corekit::Error RedisPubPlg::publish(const std::string& topic, const std::any& data) {
  return PublishData(redisInner->Client(), topic, data, {send_err_n, last_pub_t, *monitor_send}, [this](std::string warn) {
    std::lock_guard lock(mu);
    last_pub_warn = std::move(warn);
  });
}

void RedisPubPlg::publishAndReport(const std::string& topic, const std::any& data) {
  auto err = publish(topic, data);
  utils::TryCallBack(corekit::ObjectOf(data), std::any(corekit::ObjectPtr(shared_from_this())), err);
}

corekit::Error RedisPubPlg::post(const std::string& topic, const std::any& data) {
  // This path does not use the workers or look at closed; after Close it is the missing client
  // that decides the outcome.
  if (pubsync.load()) {
    auto err = publish(topic, data);
    utils::TryCallBack(corekit::ObjectOf(data), std::any(corekit::ObjectPtr(shared_from_this())), err);
    return err;
  }
  utils::MultiGroupTaskPtr w;
  {
    std::lock_guard lock(mu);
    if (!closed) w = workers;
  }
  // A queued task does not keep the plugin alive; if the plugin is gone when the task's turn
  // comes, the task does nothing.
  std::weak_ptr<PlgBase> weak = weak_from_this();
  // The topic is the group key, which keeps the publishes of one topic from running side by side.
  // Topic and data are captured by value because the task outlives this call.
  auto err = w ? w->PostTaskFunc(std::any(topic),
                                 [weak, topic, data] {
                                   if (auto p = std::static_pointer_cast<RedisPubPlg>(weak.lock())) {
                                     p->publishAndReport(topic, data);
                                   }
                                 })
               : ErrNotConnected;
  // Only a refused post is reported here. An accepted one is reported by publishAndReport once it
  // has run, so no outcome is reported twice.
  if (err) utils::TryCallBack(corekit::ObjectOf(data), std::any(corekit::ObjectPtr(shared_from_this())), err);
  return err;
}

corekit::Error RedisPubPlg::DispatchData(const std::string& topic, const std::any&, const std::any& data,
                                         const std::any&) {
  return post(topic, data);
}

int64_t RedisPubPlg::Pub(const std::string& topic, int64_t, const corekit::Args& args) {
  // Without an argument there is no data: a failed publish.
  return post(topic, args.empty() ? std::any() : args[0]) ? -1 : 1;
}

plgnet::HttpResult RedisPubPlg::OnHttpStatus(plgnet::PlgHttpRec& rec) {
  const int64_t type = rec.QryAsInt("type", 0);
  if (replyHistory(rec, type)) return {};
  if (type == 99) {
    auto v = wrapper::NewSVObject();
    // The address is shown only while there is a client, so its absence from the page means that
    // none exists.
    if (redisInner->Client()) v.SetKeyString("redis-addr", redisInner->RedisAddr());
    utils::MultiGroupTaskPtr w;
    {
      std::lock_guard lock(mu);
      v.SetKeyString("last-disp-warn", last_pub_warn);
      // The handle is copied under mu and asked for its status after the lock is released, so the
      // page does not hold up publishers meanwhile.
      w = workers;
    }
    v.SetKeyString("last-ping", LastPingMsg());
    v.SetKeyString("monitor-send", monitor_send->Info());
    v.SetKeyBool("pub-sync", pubsync.load());
    v.SetKeyString("workers", w ? w->StatusSimpleString() : std::string());
    v.SetKeyString("now", corekit::NowString());
    plgnet::ReplyStatusObject(rec, v, true);
  } else if (type == 2) {
    plgnet::ReplyEmptyList(rec);
  } else {
    plgnet::ReplyIndexPage(rec, {{"status?type=99", "status"}, {"status?type=98&n=100&searchval=", "msglist"}});
  }
  return {};
}

std::pair<std::any, corekit::Error> CreateRedisPubPlgFunc(const corekit::Args& args) {
  return plgbase::CreatePlugWithID<RedisPubPlg>(args);
}

}  // namespace wredis
