/*
 * Ties the sources of one mount point on a caster node to this node's hub. Session events come in
 * through OnCasterMsg as a code with arguments and go out as notices on kTopicNotify, while the
 * data blocks take a path of their own, the tap that OnJoined installs. An admitted source is
 * registered with AddPeerCloser, and its entry in closeFuncs is dropped once it is refused or
 * closed.
 */
#include "vek-plugs/sp/ntripcaster/server_node.h"

#include "corekit/format.h"
#include "hux/goutils/utils/logger.h"
#include "vek-plugs/sp/ntripcaster/handler.h"

namespace ntripcaster {

CasterNtripServerNode::CasterNtripServerNode(const std::string& key)
    : CasterSideNode(key),
      authstr(confMap.StringByName("auth", "")),
      watch(SourceWatchOf(confMap, "recvtimeout", "keepalive")),
      sessionId(OwnSubscriberId("NS-" + mp)) {
  if (authstr.empty() && !mp.empty()) {
    utils::AppLogger().WarnTypef("ntripcaster", "挂载点[%s]未设置数据源密码(auth), 任何数据源都能接入", mp);
  }
}

bool CasterNtripServerNode::OnCasterMsg(const corekit::Args& args) {
  switch (CodeArg(args)) {
    case kEvtLogin: {
      ClientSessionExPtr s = SessionArg(args, 1);
      if (!s || !Mine(*s)) return false;
      // An empty authstr skips the comparison, so such a node accepts whatever password a source
      // offers.
      if (!authstr.empty() && s->ExtractSourceAuthStr() != authstr) {
        s->SetAuthFlag(3);
        ex.Pub(sputils::kTopicNotify, 0, corekit::MakeArgs(int64_t{4}, corekit::NewError("认证失败")));
        return true;
      }
      s->SetAuthFlag(kAuthAccepted);
      s->SetSourceWatch(watch);
      AddPeerCloser(s);
      return true;
    }
    case kEvtRefused: {
      // Taken, then refused: another source feeds the mount point.
      ClientSessionExPtr s = SessionArg(args, 1);
      if (!s || !Mine(*s)) return false;
      closeFuncs.Remove(s->GetSID());
      return true;
    }
    case kEvtData:
      // Published from the tap.
      return true;
    case kEvtConnected:
      // The notice reads args[1] and args[2], so fewer than three arguments would index past the
      // end.
      if (args.size() < 3) return false;
      ex.Pub(sputils::kTopicNotify, 0, corekit::MakeArgs(int64_t{2}, args[1], args[2]));
      return true;
    case kEvtClosed: {
      ClientSessionExPtr s = SessionArg(args, 1);
      if (!s || args.size() < 4) return false;
      closeFuncs.Remove(s->GetSID());
      ex.Pub(sputils::kTopicNotify, 0, corekit::MakeArgs(int64_t{3}, args[2], args[3]));
      return true;
    }
    default:
      return false;
  }
}

void CasterNtripServerNode::OnJoined(NtripCasterNode& node) {
  // Weak, so that the callbacks kept by the caster node do not keep this node alive; each locks it
  // for one call.
  std::weak_ptr<CasterSideNode> weak = weak_from_this();
  node.Tap(
      sessionId, mp,
      [weak, mp = mp](const corekit::Bytes& block) {
        if (auto self = weak.lock()) self->Hub().Pub(sputils::kTopicData, 0, corekit::MakeArgs(int64_t{0}, block, mp));
      },
      [weak] {
        auto self = weak.lock();
        // A node already gone publishes nothing, so it answers true and does not push the other
        // taps' blocks onto the lane.
        return !self || self->Hub().OnlyQueuing(sputils::kTopicData);
      });
  // Captures copies and a shared pointer to the caster node, so Untap has a live object and needs
  // nothing from this node.
  leaveFuncs.AddOrSet(sessionId + "-tap", [n = node.shared_from_this(), id = sessionId, mp = mp](const corekit::Args&) {
    n->Untap(id, mp);
  });
}

std::string CasterNtripServerNode::GetStatus(const corekit::Args&) {
  NtripCasterNodePtr node = Caster();
  if (!node) return "CASTER NULL";
  return corekit::Sprintf("attr:%s,%s,ex:%s", SettingsText(), node->StatusText(), ex.Status());
}

}  // namespace ntripcaster
