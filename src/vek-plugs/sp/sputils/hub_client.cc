#include "vek-plugs/sp/sputils/hub_client.h"

#include <utility>

#include "corekit/catch_panic.h"
#include "corekit/format.h"
#include "corekit/time_text.h"
#include "vek-plugs/sp/sputils/channel_cleaning.h"
#include "vek-plugs/sp/sputils/sp_object.h"

namespace sputils {
namespace {

constexpr corekit::Duration kPushWait = 100 * corekit::Millisecond;

bool localOnly(const std::string& topic) { return topic.size() >= 4 && topic.starts_with("evt/"); }

std::string nextOwnerID() {
  static std::atomic<int64_t> n{0};
  return "hubclient-" + std::to_string(++n);
}

}  // namespace

HubClient::HubClient(Rules rules) : ex(NewSubscribe()), ownerID(nextOwnerID()), rules(rules) {}

HubClient::~HubClient() {
  {
    std::unique_lock g(startlk);
    stopWorker();
  }
  joinWorker();
}

void HubClient::Sub(const std::string& id, const std::string& topic, subpub::SubCallback fn) {
  if (ex->Sub(id, topic, std::move(fn)) != 1 || localOnly(topic)) return;
  std::unique_lock g(sublk);
  suboption& e = sublst[topic];
  e.topic = topic;
  e.qos = rules.subQos;
  e.state = 1;
  pushcmd({kCmdTopicCheck, topic});
}

bool HubClient::Unsub(const std::string& id, const std::string& topic) {
  if (ex->Unsub(id, topic).first != 0 || localOnly(topic)) return true;
  std::unique_lock g(sublk);
  auto it = sublst.find(topic);
  if (it == sublst.end()) {
    if (!rules.unsubAddsEntry) return true;
    it = sublst.emplace(topic, suboption{topic, 0, 2, nullptr}).first;
  }
  it->second.state = 2;
  if (rules.unsubAddsEntry) it->second.qos = 0;
  pushcmd({kCmdTopicCheck, topic});
  return true;
}

int64_t HubClient::TopicL() {
  std::shared_lock g(sublk);
  return static_cast<int64_t>(sublst.size());
}

void HubClient::WaitDone() {
  std::unique_lock g(doneMu);
  doneCv.wait(g, [&] { return closewg == 0; });
}

std::string HubClient::StatusText() {
  std::lock_guard g(statusMu);
  return statusText;
}

void HubClient::setStatus(const std::string& msg) {
  std::string text = corekit::Sprintf("[%s]%s", corekit::NowString(), msg);
  std::lock_guard g(statusMu);
  statusText = std::move(text);
}

void HubClient::notify(const corekit::Args& args) { ex->Pub(kTopicNotify, 0, args); }

void HubClient::threadStarted() {
  std::lock_guard g(doneMu);
  closewg++;
}

void HubClient::threadEnded() {
  std::lock_guard g(doneMu);
  if (--closewg == 0) doneCv.notify_all();
}

std::shared_ptr<TopicHandle> HubClient::tableHandle(const std::string& topic) {
  std::shared_lock g(sublk);
  auto it = sublst.find(topic);
  return it == sublst.end() ? nullptr : it->second.sub;
}

corekit::Error HubClient::pushcmd(hubcmd cmd) {
  std::shared_ptr<CmdChan> chan;
  {
    std::lock_guard g(chanMu);
    chan = cmdlst;
  }
  if (!chan || !chan->Push(std::move(cmd), kPushWait)) return corekit::NewError("pushcmd timeout!");
  return {};
}

void HubClient::startWorker() {
  auto chan = std::make_shared<CmdChan>(8);
  threadStarted();
  std::lock_guard g(chanMu);
  // A worker stopped by a Close whose join has not come yet is joined
  // with it (or by the destructor).
  if (worker.joinable()) stopped.push_back(std::move(worker));
  cmdlst = chan;
  worker = std::thread([this, chan] { startWork(chan); });
  StartChannelCleaning(ownerID, ex);
}

void HubClient::stopWorker() {
  std::shared_ptr<CmdChan> chan;
  {
    std::lock_guard g(chanMu);
    chan.swap(cmdlst);
  }
  // The stop is the queue's close: it needs no room and wakes the worker.
  if (chan) chan->Close();
  StopChannelCleaning(ownerID);
}

void HubClient::joinWorker() {
  std::vector<std::thread> done;
  {
    std::lock_guard g(chanMu);
    done.swap(stopped);
    if (!cmdlst && worker.joinable()) done.push_back(std::move(worker));
  }
  for (std::thread& t : done) {
    if (t.get_id() == std::this_thread::get_id()) {
      t.detach();  // closed from a callback the worker runs: it ends right after
    } else {
      t.join();
    }
  }
}

void HubClient::startWork(std::shared_ptr<CmdChan> chan) {
  for (;;) {
    hubcmd cmd;
    tasks::PopStatus st = chan->Pop(cmd, idledura);
    if (st == tasks::PopStatus::kClosed || chan->Closed()) break;
    if (st == tasks::PopStatus::kTimeout) cmd.action = kCmdTableCheck;
    if (cmd.action == kCmdStop) break;
    corekit::DeferCatchPanic([&] { processCmd(cmd); });
  }
  setStatus("终止工作");
  threadEnded();
}

void HubClient::processCmd(const hubcmd& cmd) {
  {
    std::shared_lock g(startlk);
    if (startedflag.load() == 0) return;
  }
  switch (cmd.action) {
    case kCmdTableCheck:
      checkSublst();
      return;
    case kCmdSubList:
      if (const auto* l = std::any_cast<std::vector<suboption>>(&cmd.data)) processSubCmd(*l);
      return;
    case kCmdUnsubList:
      if (const auto* l = std::any_cast<std::vector<std::string>>(&cmd.data)) processUnsubCmd(*l);
      return;
    case kCmdTopicCheck:
      break;
    default:
      return;
  }
  const auto* topic = std::any_cast<std::string>(&cmd.data);
  if (!topic) return;
  suboption one;
  {
    std::shared_lock g(sublk);
    auto it = sublst.find(*topic);
    if (it == sublst.end() || it->second.state == 0) return;
    one = {it->second.topic, it->second.qos, it->second.state, nullptr};
  }
  if (one.state == 1) {
    processSubCmd({one});
  } else if (one.state == 2) {
    processUnsubCmd({one.topic});
  }
}

void HubClient::checkSublst() {
  if (checkTable()) return;
  std::vector<suboption> subs;
  std::vector<std::string> unsubs;
  {
    std::shared_lock g(sublk);
    for (const auto& [topic, e] : sublst) {
      if (e.state == 1) subs.push_back({e.topic, e.qos, 1, nullptr});
      if (e.state == 2) unsubs.push_back(topic);
    }
  }
  if (!subs.empty()) {
    pushcmd({kCmdSubList, std::move(subs)});
  } else if (!unsubs.empty()) {
    pushcmd({kCmdUnsubList, std::move(unsubs)});
  }
}

void HubClient::processSubCmd(std::vector<suboption> lst) {
  uint64_t session = 0;
  {
    std::shared_lock g(sublk);
    session = sessions;
  }
  corekit::Error err = subscribeAtBroker(lst);
  // Handles are closed after sublk is released: closing waits for a
  // reader whose subscribers may call Sub.
  std::vector<std::shared_ptr<TopicHandle>> toClose;
  // Events go out after sublk is released: a subscriber may call Sub from
  // its "sub succ".
  std::vector<std::string> succ;
  if (err) {
    if (rules.subStatusTexts) setStatus(err.Error());
    notify(corekit::MakeArgs(kMsgFail, err));
    // Handles opened before the failing topic stay with their pending
    // entries, so that the next check does not open them twice.
    std::unique_lock g(sublk);
    for (suboption& e : lst) {
      if (!e.sub) continue;
      auto it = sublst.find(e.topic);
      if (it != sublst.end() && it->second.state == 1 && !it->second.sub) {
        it->second.sub = e.sub;
      } else if (it == sublst.end() || it->second.sub != e.sub) {
        toClose.push_back(e.sub);
      }
    }
  } else {
    std::unique_lock g(sublk);
    // A connection that came up while the request was under way made the
    // entries pending again, and its check subscribes them on the new
    // session: what the old one took does not count.
    const bool sameSession = sessions == session;
    for (suboption& e : lst) {
      auto it = sublst.find(e.topic);
      if (it == sublst.end()) {
        // Given up while the request was under way: the next check removes it.
        sublst.emplace(e.topic, suboption{e.topic, 0, 2, e.sub});
      } else if (it->second.state == 1 && sameSession) {
        succ.push_back(e.topic);
        it->second.state = 0;
        if (e.sub) it->second.sub = e.sub;
      } else if (e.sub && e.sub != it->second.sub) {
        toClose.push_back(e.sub);
      }
    }
  }
  for (const std::string& topic : succ) {
    if (rules.subStatusTexts) setStatus(topic + "订阅主题成功");
    notify(corekit::MakeArgs(kMsgListening, corekit::Sprintf("%s sub succ", topic)));
  }
  for (auto& h : toClose) h->Close();
}

void HubClient::processUnsubCmd(const std::vector<std::string>& topics) {
  size_t done = topics.size();  // the topics this command carries out
  if (!rules.handleRemoval) {
    if (corekit::Error err = unsubscribeAtBroker(topics)) {
      notify(corekit::MakeArgs(kMsgFail, err));
      return;
    }
  } else {
    // The handles of pending removals are closed without sublk (a reader's
    // subscribers may call Sub); the first failure ends the command there.
    for (size_t i = 0; i < topics.size(); i++) {
      std::shared_ptr<TopicHandle> h;
      {
        std::shared_lock g(sublk);
        auto it = sublst.find(topics[i]);
        if (it != sublst.end() && it->second.state == 2) h = it->second.sub;
      }
      if (!h) continue;
      if (corekit::Error err = h->Close()) {
        notify(corekit::MakeArgs(kMsgFail, err));
        done = i;
        break;
      }
    }
  }
  std::vector<std::string> removed;
  {
    std::unique_lock g(sublk);
    for (size_t i = 0; i < done; i++) {
      const std::string& topic = topics[i];
      auto it = sublst.find(topic);
      if (it == sublst.end()) continue;
      if (it->second.state == 0) {
        it->second.state = 1;  // a subscriber came back after the removal was queued
        continue;
      }
      if (it->second.state != 2) continue;
      sublst.erase(it);
      removed.push_back(topic);
    }
  }
  for (const std::string& topic : removed) {
    notify(corekit::MakeArgs(kMsgListening, corekit::Sprintf("%s unsub succ", topic)));
  }
}

void HubClient::reset4Connected() {
  std::unique_lock g(sublk);
  sessions++;
  for (auto it = sublst.begin(); it != sublst.end();) {
    if (it->second.state == 2) {
      it = sublst.erase(it);
      continue;
    }
    if (it->second.state == 0) it->second.state = 1;
    ++it;
  }
}

}  // namespace sputils
