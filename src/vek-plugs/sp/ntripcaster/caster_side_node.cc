#include "vek-plugs/sp/ntripcaster/caster_side_node.h"

#include <utility>

#include "vek-plugs/sp/ntripcaster/client.h"
#include "vek-plugs/sp/sputils/conf_map.h"

namespace ntripcaster {

CasterSideNode::CasterSideNode(const std::string& key)
    : confMap(sputils::KeyConfMap(key)), mp(confMap.StringByName("mountpoint", "")) {}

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
  // The caster node's hub may call while this object goes away.
  std::weak_ptr<CasterSideNode> weak = weak_from_this();
  node->Sub(id, topic, [weak](const std::string&, const std::string&, const corekit::Args& args) {
    auto self = weak.lock();
    return self && self->OnCasterMsg(args);
  });
  closeFuncs.AddOrSet(id, [node, id, topic](const corekit::Args&) { node->Unsub(id, topic); });
  startErr = node->CheckStart();
  return startErr;
}

corekit::Error CasterSideNode::Close() {
  // Newest first: the peers, then the subscription.
  closeFuncs.ExecuteFuncs();
  closeFuncs.Clear();
  corekit::ObjectInnerRefPtr ref;
  {
    std::unique_lock lock(lk);
    caster.reset();
    ref = std::move(casterRef);
  }
  if (ref) ref->ReleaseRef();
  return {};
}

void CasterSideNode::Sub(const std::string& id, const std::string& topic, subpub::SubCallback fn) {
  ex.Sub(id, topic, std::move(fn));
}

bool CasterSideNode::Unsub(const std::string& id, const std::string& topic) { return ex.Unsub(id, topic).second; }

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
  closeFuncs.AddOrSet(s->GetSID(), [weak, s, undo = std::move(undo)](const corekit::Args&) {
    if (undo) undo();
    auto self = weak.lock();
    if (self && self->Caster()) s->Conn()->ReqDis(kReasonRequestClose);
  });
}

}  // namespace ntripcaster
