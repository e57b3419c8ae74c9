// CasterSideNode: what the caster-side stream objects of one mount point
// share (pub_client_node.h, server_node.h): the settings decoded from the
// canonical key, the node's own hub, the caster
// node of "connstr" joined once with one subscription, and what a close
// undoes: first the hold on the caster node (the subscription, a tap), so
// that no login is taken while the peers are cut, then one action per
// accepted peer.
//
// Thread-safe.
#pragma once

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>

#include "corekit/capabilities.h"
#include "corekit/error.h"
#include "corekit/object.h"
#include "corekit/object_inner_ref.h"
#include "corekit/strmap.h"
#include "corekit/subpub/subpub.h"
#include "vek-plugs/sp/ntripcaster/caster_node.h"
#include "vek-plugs/sp/sputils/sp_object.h"
#include "vek-plugs/sp/sputils/subscribe.h"
#include "vek-plugs/sp/sputils/sync_func_list.h"

namespace ntripcaster {

class CasterSideNode : public corekit::Object,
                       public subpub::ISubA,
                       public corekit::CheckEngineStarter,
                       public corekit::StatuGetter,
                       public corekit::Closer,
                       public sputils::ConnStringGetter,
                       public sputils::UserListener,
                       public std::enable_shared_from_this<CasterSideNode> {
 public:
  explicit CasterSideNode(const std::string& key);

  // Joins the caster node and starts it, once; a failure is answered
  // again by every later call.
  corekit::Error CheckStart() override;
  // Disconnects every peer the object accepted and leaves the caster node.
  corekit::Error Close() override;
  void Sub(const std::string& id, const std::string& topic, subpub::SubCallback fn) override;
  bool Unsub(const std::string& id, const std::string& topic) override;
  std::string GetConnString() override { return ""; }
  // Users of this object are users of its caster node. Once the last has
  // gone the object takes no login: its close comes later, on a thread of
  // its own, and a station or rover let in meanwhile would be cut by it.
  void UserBound(const std::string& sid, const std::string& owner) override;
  void UserGone(const std::string& sid) override;
  sputils::Subscribe& Hub() { return ex; }

 protected:
  // The subscriber id and topic at the caster node, and the handler of
  // its messages (on the peers' lanes).
  virtual std::string SubscriberId() const = 0;
  virtual std::string CasterTopic() const = 0;
  virtual bool OnCasterMsg(const corekit::Args& args) = 0;
  // Once joined, before the caster node starts: the object's own hold on
  // the node, undone by an action of leaveFuncs.
  virtual void OnJoined(NtripCasterNode&) {}

  // The caster node while held, else none.
  NtripCasterNodePtr Caster() const;
  // The settings without "auth", minimally escaped.
  std::string SettingsText() const;
  // Whether the session belongs to this object's mount point.
  bool Mine(const ClientSessionEx& s) const { return s.Mp() == mp; }
  // A close action that disconnects the session's peer while the caster
  // node is held, after undo.
  void AddPeerCloser(const ClientSessionExPtr& s, std::function<void()> undo = {});

  const corekit::StrMap confMap;
  const std::string mp;
  sputils::Subscribe ex;
  sputils::SyncFuncList leaveFuncs;  // the hold on the caster node
  sputils::SyncFuncList closeFuncs;  // the accepted peers

 private:
  mutable std::shared_mutex lk;  // serialises CheckStart; shared by the status
  bool startedflag = false;      // guarded by lk
  corekit::Error startErr;       // guarded by lk
  NtripCasterNodePtr caster;     // guarded by lk
  corekit::ObjectInnerRefPtr casterRef;  // guarded by lk
  std::mutex usersMu;                     // taken after lk
  std::map<std::string, std::string> users;  // guarded by usersMu: handle session id -> plugin id
  std::atomic<bool> forsaken{false};         // the last user has gone
};

}  // namespace ntripcaster
