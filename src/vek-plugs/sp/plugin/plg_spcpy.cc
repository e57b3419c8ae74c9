#include "vek-plugs/sp/plugin/plg_spcpy.h"

#include "hux/plg/plgbase/plug_create.h"

namespace plugin {

std::shared_ptr<sputils::SpBasePub> PlgSPCpy::Pub() const {
  std::lock_guard lock(mu);
  return pub;
}

corekit::Error PlgSPCpy::ReloadConf(const wrapper::SuperValue& conf) {
  if (!conf || !conf.Val()) return {};
  BeginConf();
  std::shared_ptr<sputils::SpBaseSub> s;
  std::shared_ptr<sputils::SpBasePub> p;
  {
    std::lock_guard lock(mu);
    if (!sub) {
      sub = sputils::NewSpBaseSub(GetPlugID());
      pub = sputils::NewSpBasePub(GetPlugID());
    }
    s = sub;
    p = pub;
  }
  std::weak_ptr<PlgSPCpy> weak = WeakSelf<PlgSPCpy>();
  // Copying only queues while the publisher does: the subscribed object
  // may then hand its messages over on its I/O thread.
  subpub::QueuingCallback copy{[weak](const std::string&, const std::string& topic, const corekit::Args& args) {
                                 auto self = weak.lock();
                                 return self && self->onRecvAdapter(topic, args);
                               },
                               [weak] {
                                 auto self = weak.lock();
                                 auto p = self ? self->Pub() : nullptr;
                                 return !p || p->OnlyQueues();
                               }};
  corekit::Error subErr = ReloadHandle(*s, "subconf", conf.ValueByName("subconf"), copy);
  // The publisher's events would be ignored: none are listened to.
  corekit::Error pubErr = ReloadHandle(*p, "pubconf", conf.ValueByName("pubconf"), nullptr);
  EndConf(conf);
  return subErr ? subErr : pubErr;
}

bool PlgSPCpy::onRecvAdapter(const std::string& topic, const corekit::Args& args) {
  const std::any* payload = DataPayload(args);
  if (!payload) return false;
  // Dropped while the publisher is unbound; taken all the same. The
  // publisher's own topic, when it has one, replaces the one read on.
  if (auto p = Pub()) p->Pub(p->HasTopic() ? std::string() : topic, 0, corekit::Args{*payload});
  return true;
}

corekit::Error PlgSPCpy::Close() {
  std::shared_ptr<sputils::SpBaseSub> s;
  std::shared_ptr<sputils::SpBasePub> p;
  {
    std::lock_guard lock(mu);
    s = sub;
    p = pub;
  }
  if (s) s->Close();
  if (p) p->Close();
  EndClose();
  return {};
}

void PlgSPCpy::FillStatus(wrapper::SuperValue& st) {
  std::shared_ptr<sputils::SpBaseSub> s;
  std::shared_ptr<sputils::SpBasePub> p;
  {
    std::lock_guard lock(mu);
    s = sub;
    p = pub;
  }
  st.SetKeyString("sub", s ? s->StatusText() : std::string());
  st.SetKeyString("pub", p ? p->StatusText() : std::string());
}

std::pair<std::any, corekit::Error> CreateSPCpyPlgFunc(const corekit::Args& args) {
  return plgbase::CreatePlugWithID<PlgSPCpy>(args);
}

}  // namespace plugin
