#include "vek-plugs/sp/httpclt/http_clt_node.h"

#include "corekit/bytes.h"
#include "corekit/catch_panic.h"
#include "corekit/clock.h"
#include "corekit/duration.h"
#include "corekit/format.h"
#include "corekit/tasks/patrol_task.h"
#include "corekit/time_text.h"
#include "vek-plugs/sp/httpclt/fetch.h"
#include "vek-plugs/sp/sputils/conf_map.h"

namespace httpclt {
namespace {

using sputils::kTopicNotify;

std::string nextPatrolID() {
  static std::atomic<int64_t> n{0};
  return "httpclt.node:" + std::to_string(n.fetch_add(1) + 1);
}

}  // namespace

HttpCltNode::HttpCltNode(const std::string& key)
    : confText(key),
      confMap(sputils::KeyConfMap(key)),
      patrolID(nextPatrolID()),
      failures("httpclt", "httpclt " + confMap.StringByName("url", "")) {}

HttpCltNode::~HttpCltNode() { Close(); }

void HttpCltNode::Sub(const std::string& id, const std::string& topic, subpub::SubCallback fn) {
  ex.Sub(id, topic, std::move(fn));
}

bool HttpCltNode::Unsub(const std::string& id, const std::string& topic) { return ex.Unsub(id, topic); }

std::string HttpCltNode::GetStatus(const corekit::Args&) {
  if (startedflag.load() != 1) return "服务已经关闭";
  std::string st;
  if (const int64_t n = failures.Count(); n > 0) st = corekit::Sprintf("fail:%d(%s)", n, failures.Last());
  if (const int64_t n = skipped.load(); n > 0) st += corekit::Sprintf("%sskipped:%d", st.empty() ? "" : ", ", n);
  return st;
}

corekit::Error HttpCltNode::CheckStart() {
  std::unique_lock lock(lk);
  if (startedflag.load() == 1) return {};
  cancelled = std::make_shared<std::atomic<bool>>(false);
  if (!confMap.StringByName("url", "").empty()) {
    const corekit::Duration interval = corekit::ParseDurationEx(confMap.StringByName("interval", ""), 0);
    remaining.store(confMap.IntByName("runtimes", 1));
    if (interval > 0) {
      std::weak_ptr<HttpCltNode> weak = weak_from_this();
      tasks::DefaultPatrolTask()->AddTask(patrolID, interval, [weak](const std::any&, const corekit::Args&) {
        auto self = weak.lock();
        if (!self) return;
        std::shared_lock l(self->lk);
        if (self->startedflag.load() == 1) self->startRun();
      });
    }
    startRun();
  }
  startedflag.store(1);
  return {};
}

void HttpCltNode::startRun() {
  auto cancel = cancelled;
  std::lock_guard l(runMu);
  if (running) {
    skipped.fetch_add(1);
    return;
  }
  // The last run has ended (or is about to): joined here, so a long-lived
  // node keeps no threads.
  if (run.joinable()) run.join();
  running = true;
  run = std::thread([this, cancel] {
    corekit::DeferCatchPanic([&] { readOnce(*cancel); });
    runEnded();
    std::lock_guard done(runMu);
    running = false;
  });
}

void HttpCltNode::readOnce(const std::atomic<bool>& cancel) {
  const corekit::Time now = confMap.IntByName("utcflag", 0) == 1 ? corekit::Now().UTC() : corekit::Now().Local();
  const std::string url = corekit::ParseTimeFmt(confMap.StringByName("url", ""), now);
  const std::string method = confMap.StringByName("method", "GET");
  if (auto err = CheckMethod(method)) {
    failed(cancel, "method", err);
    ex.Pub(kTopicNotify, 0, corekit::MakeArgs(sputils::kMsgConnectFail, err));
  } else {
    FetchResult r = Fetch(method, url, confMap.StringByName("body", ""), cancel);
    if (r.StatusCode == 0) {
      failed(cancel, r.Cause, r.Err);
      ex.Pub(kTopicNotify, 0, corekit::MakeArgs(sputils::kMsgConnectFail, r.Err));
    } else {
      ex.Pub(kTopicNotify, 0, corekit::MakeArgs(sputils::kMsgConnected, url, ""));
      if (r.Err) {
        failed(cancel, r.Cause, r.Err);
        ex.Pub(kTopicNotify, 0, corekit::MakeArgs(sputils::kMsgFail, r.Err));
      } else {
        corekit::StrMap info;
        info["status"] = corekit::Sprintf("%d %s", r.StatusCode, r.Status);
        info["url"] = url;
        ex.Pub(sputils::kTopicData, 0,
               corekit::MakeArgs(sputils::kMsgData, corekit::Bytes(std::move(r.Body)), info.URLFormEncode()));
      }
    }
  }
  ex.Pub(kTopicNotify, 0, corekit::MakeArgs(sputils::kMsgDisconnected, url, "EOF"));
}

void HttpCltNode::failed(const std::atomic<bool>& cancel, const std::string& cause, const corekit::Error& err) {
  if (!cancel.load()) failures.Note(cause, err.Error());
}

void HttpCltNode::runEnded() {
  int64_t left = remaining.load();
  while (left > 0 && !remaining.compare_exchange_weak(left, left - 1)) {
  }
  if (left == 1) {
    ex.Pub(kTopicNotify, 0, corekit::MakeArgs(sputils::kMsgRunsUsedUp, confMap.StringByName("url", ""), ""));
  }
}

corekit::Error HttpCltNode::Close() {
  tasks::DefaultPatrolTask()->DelTask(patrolID);
  {
    std::unique_lock lock(lk);
    startedflag.store(0);
    if (cancelled) cancelled->store(true);
    cancelled.reset();
  }
  std::thread ending;
  {
    std::lock_guard l(runMu);
    ending.swap(run);
  }
  if (ending.joinable()) ending.join();
  return {};
}

}  // namespace httpclt
