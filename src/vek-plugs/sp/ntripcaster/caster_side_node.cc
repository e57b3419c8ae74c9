/*
 * Joins one mount point's object to its shared caster node and later undoes that join. CheckStart
 * takes the node, replays the users known so far, subscribes, and only then starts it; messages
 * then flow from the node's hub through OnCasterMsg, and failures through this object's own hub.
 * Close runs the undo lists in the reverse sense: subscriptions first, then peers, then users and
 * the node reference. Where both locks are needed, lk is taken before usersMu.
 */
#include "vek-plugs/sp/ntripcaster/caster_side_node.h"

#include <utility>

#include "vek-plugs/sp/ntripcaster/client.h"
#include "vek-plugs/sp/ntripcaster/handler.h"
#include "vek-plugs/sp/sputils/conf_map.h"

namespace ntripcaster {

CasterSideNode::CasterSideNode(const std::string& key)
    : confMap(sputils::KeyConfMap(key)), mp(confMap.StringByName("mountpoint", "")) {}

// The lock is held across the join and the node's start, so a concurrent caller waits and gets the
// finished result. Nothing resets startedflag: a call after Close returns the stored result and
// does not join again.
corekit::Error CasterSideNode::CheckStart() {
  std::unique_lock lock(lk);
  if (startedflag) return startErr;
  startedflag = true;
  if (mp.empty()) {
    startErr = corekit::NewError("未指定挂载点");
    return startErr;
  }
  auto [ref, node] = CasterNodeRef(confMap.StringByName("connstr", ""));
  casterRef = ref;
  caster = node;
  const std::string id = SubscriberId(), topic = CasterTopic();
  {
    // Users bound before the join found no caster to register with, so they are added here. With
    // subscriber id "A" and session "7" the node sees user "A/7".
    std::lock_guard users(usersMu);
    for (const auto& [sid, owner] : this->users) node->AddUser(id + "/" + sid, owner);
  }
  // The caster node's hub may call while this object goes away.
  std::weak_ptr<CasterSideNode> weak = weak_from_this();
  // Only logins are refused once forsaken; other events of peers already accepted still reach
  // OnCasterMsg.
  node->Sub(id, topic, [weak](const std::string&, const std::string&, const corekit::Args& args) {
    auto self = weak.lock();
    if (!self || (self->forsaken.load() && CodeArg(args) == kEvtLogin)) return false;
    return self->OnCasterMsg(args);
  });
  leaveFuncs.AddOrSet(id, [node, id, topic](const corekit::Args&) { node->Unsub(id, topic); });
  // The caster node's failures are this object's own to its users; one
  // that stands from before it joined is told at once.
  const std::string failuresId = id + "-failures";
  node->Sub(failuresId, sputils::kTopicNotify, [weak](const std::string&, const std::string&, const corekit::Args& args) {
    if (auto self = weak.lock()) self->ex.Pub(sputils::kTopicNotify, 0, args);
    return false;
  });
  leaveFuncs.AddOrSet(failuresId, [node, failuresId](const corekit::Args&) {
    node->Unsub(failuresId, sputils::kTopicNotify);
  });
  OnJoined(*node);
  startErr = node->CheckStart();
  const corekit::Error err = startErr;
  // Unlocked before publishing, since a subscriber that calls back into Caster() would block on
  // lk.
  lock.unlock();
  if (std::string standing = node->ListenFailure(); !standing.empty()) {
    ex.Pub(sputils::kTopicNotify, 0, corekit::MakeArgs(sputils::kMsgFail, corekit::NewError(standing)));
  }
  return err;
}

corekit::Error CasterSideNode::Close() {
  // Unsub returns once no login callback runs: a peer accepted meanwhile
  // has its closer when the peers are cut.
  leaveFuncs.ExecuteFuncs();
  leaveFuncs.Clear();
  // Must run before caster is reset: each closer disconnects its peer only while Caster() still
  // returns a node.
  closeFuncs.ExecuteFuncs();
  closeFuncs.Clear();
  corekit::ObjectInnerRefPtr ref;
  {
    std::unique_lock lock(lk);
    if (caster) {
      std::lock_guard users(usersMu);
      for (const auto& [sid, owner] : this->users) caster->RemoveUser(SubscriberId() + "/" + sid);
    }
    caster.reset();
    ref = std::move(casterRef);
  }
  // Released outside lk, so nothing the release sets off runs under this lock.
  if (ref) ref->ReleaseRef();
  return {};
}

void CasterSideNode::Sub(const std::string& id, const std::string& topic, subpub::SubCallback fn) {
  ex.Sub(id, topic, std::move(fn));
}

bool CasterSideNode::Unsub(const std::string& id, const std::string& topic) { return ex.Unsub(id, topic).second; }

void CasterSideNode::UserBound(const std::string& sid, const std::string& owner) {
  {
    std::lock_guard lock(usersMu);
    users[sid] = owner;
    forsaken.store(false);
  }
  // Called after usersMu is dropped: Caster() takes lk, and CheckStart holds lk while it waits for
  // usersMu.
  if (auto node = Caster()) node->AddUser(SubscriberId() + "/" + sid, owner);
}

void CasterSideNode::UserGone(const std::string& sid) {
  {
    std::lock_guard lock(usersMu);
    users.erase(sid);
    if (users.empty()) forsaken.store(true);
  }
  if (auto node = Caster()) node->RemoveUser(SubscriberId() + "/" + sid);
}

NtripCasterNodePtr CasterSideNode::Caster() const {
  std::shared_lock lock(lk);
  return caster;
}

std::string CasterSideNode::SettingsText() const {
  corekit::StrMap shown = confMap;
  shown.erase("auth");
  return shown.URLEncode0();
}

void CasterSideNode::AddPeerCloser(const ClientSessionExPtr& s, std::function<void()> undo) {
  std::weak_ptr<CasterSideNode> weak = weak_from_this();
  // The action owns the session but holds this object weakly, because closeFuncs is its member and
  // a strong pointer would form a cycle.
  closeFuncs.AddOrSet(s->GetSID(), [weak, s, undo = std::move(undo)](const corekit::Args&) {
    if (undo) undo();
    auto self = weak.lock();
    if (self && self->Caster()) s->Conn()->ReqDis(kReasonRequestClose);
  });
}

}  // namespace ntripcaster
