#include "vekbase/plugins/tcpsubpub/tcp_session.h"

#include "corekit/io_errors.h"
#include "corekit/tasks/patrol_task.h"
#include "vekbase/plugins/tcpsubpub/tcp_server_node.h"

namespace tcpsubpub {

TcpSession::TcpSession(std::string sessionid, corekit::StrMap conf, std::shared_ptr<subpub::ISubPub> notify,
                       int64_t closeCode)
    : sessionid(std::move(sessionid)), conf(std::move(conf)), closeCode(closeCode), notify(std::move(notify)) {}

corekit::Error TcpSession::PostData(const corekit::Args&) { return {}; }

corekit::Error TcpSession::Open() {
  opened_.store(true);
  tasks::checkDefaultPatrol();
  return {};
}

void TcpSession::notifyPub(const corekit::Args& args) {
  std::shared_ptr<subpub::ISubPub> hub;
  {
    std::lock_guard g(mu_);
    hub = notify;
  }
  if (hub) hub->Pub(sessionid, 0, args);
}

void TcpSession::chooseDelivery() {
  std::string name = conf.StringByName("pubque", "");
  if (name.empty()) return;
  auto task = chantask::DefaultChanTaskHub().CheckGetChanTask(name, 1024).first;
  std::lock_guard g(mu_);
  pubque = name;
  pubqueTask = std::move(task);
}

void TcpSession::deliver(const corekit::Args& args) {
  std::shared_ptr<chantask::ChanTask> task;
  {
    std::lock_guard g(mu_);
    task = pubqueTask;
  }
  if (!task) {
    notifyPub(args);
    return;
  }
  std::weak_ptr<TcpSession> weak = weak_from_this();
  task->PushTask([weak, args](const corekit::Args&) {
    auto self = weak.lock();
    if (self && !self->closed()) self->notifyPub(args);
  });
}

bool TcpSession::bind(corekit::ConnectObjectRefStorage& store, const std::string& key) {
  auto ref = store.CheckGetRef(key);
  {
    std::lock_guard g(mu_);
    if (!closed() && !operaRef) {
      store_ = &store;
      operaRef = ref;
      return true;
    }
  }
  store.ReleaseRef(ref);
  return false;
}

corekit::ObjectInnerRefPtr TcpSession::nodeRef() {
  std::lock_guard g(mu_);
  return operaRef;
}

void TcpSession::subNode(subpub::Subchannel& hub, const std::string& topic, subpub::SubCallback fn) {
  {
    std::lock_guard g(mu_);
    nodeHub_ = &hub;
    topics_.push_back(topic);
  }
  hub.Sub(sessionid, topic, std::move(fn));
}

std::string TcpSession::listenNetwork(const std::string& scheme) const {
  std::string network = conf.StringByName("network", "");
  if (network.empty()) network = scheme;
  return network.empty() ? "tcp4" : network;
}

void TcpSession::applyMaxOnline(TcpServerNode& node) const {
  int64_t n = conf.IntByName("maxonline", -1);
  if (n != -1) node.SetMaxOnline(n);
}

corekit::Error TcpSession::Close() {
  int32_t expected = 0;
  if (!closedflag.compare_exchange_strong(expected, 1)) return corekit::ErrClosedPipe;
  corekit::ConnectObjectRefStorage* store = nullptr;
  corekit::ObjectInnerRefPtr ref;
  subpub::Subchannel* hub = nullptr;
  std::vector<std::string> topics;
  std::string queue;
  {
    std::lock_guard g(mu_);
    std::swap(store, store_);
    ref.swap(operaRef);
    std::swap(hub, nodeHub_);
    topics.swap(topics_);
    queue.swap(pubque);
    pubqueTask.reset();
  }
  if (hub) {
    for (const auto& t : topics) hub->Unsub(sessionid, t);
  }
  if (ref) {
    unbindNode(ref);
    store->ReleaseRef(ref);
  }
  if (!queue.empty()) chantask::DefaultChanTaskHub().ReleaseChanTask(queue);
  if (opened_.load()) tasks::DefaultPatrolTask()->DelTask(sessionid);
  notifyPub(corekit::MakeArgs(closeCode));
  std::lock_guard g(mu_);
  notify.reset();
  return {};
}

std::pair<SessionArgs, corekit::Error> ParseSessionArgs(const corekit::Args& args) {
  SessionArgs out;
  const auto bad = corekit::NewError("session: want (session id, settings, hub)");
  if (args.size() < 3) return {out, bad};
  const auto* id = std::any_cast<std::string>(&args[0]);
  if (!id) return {out, bad};
  out.sessionid = *id;
  if (const auto* m = std::any_cast<corekit::StrMap>(&args[1])) {
    out.conf = *m;
  } else if (const auto* p = std::any_cast<std::shared_ptr<corekit::StrMap>>(&args[1]); p && *p) {
    out.conf = **p;
  } else if (const auto* raw = std::any_cast<corekit::StrMap*>(&args[1]); raw && *raw) {
    out.conf = **raw;
  } else {
    return {out, bad};
  }
  if (const auto* hub = std::any_cast<std::shared_ptr<subpub::ISubPub>>(&args[2])) {
    out.notify = *hub;
  } else if (const auto* obj = std::any_cast<corekit::ObjectPtr>(&args[2])) {
    out.notify = std::dynamic_pointer_cast<subpub::ISubPub>(*obj);
  }
  if (!out.notify) return {out, bad};
  return {out, {}};
}

}  // namespace tcpsubpub
