/*
 * Moves payloads from a subscribed stream object to another plugin. ReloadConf makes the
 * subscriber handle once, passes it the settings on each call and then stores the output handle,
 * which onRecvAdapter fetches through Output() for each data message on the object's threads. mu
 * covers just the pointer copies; binding, publishing, closing and status calls run after it is
 * released, on shared pointers held locally.
 */
#include "vek-plugs/sp/plugin/plg_sp2ex.h"

#include "corekit/bytes.h"
#include "hux/plg/plgbase/plug_create.h"

namespace plugin {

std::shared_ptr<plgbase::InnerEx> PlgSP2Ex::Output() const {
  std::lock_guard lock(mu);
  return output;
}

corekit::Error PlgSP2Ex::ReloadConf(const wrapper::SuperValue& conf) {
  if (!conf || !conf.Val()) return {};
  BeginConf();
  std::shared_ptr<sputils::SpBaseSub> s;
  {
    std::lock_guard lock(mu);
    if (!sub) sub = sputils::NewSpBaseSub(GetPlugID());
    s = sub;
  }
  // The plugin owns the handle, so a callback stored there with a strong pointer would keep the
  // plugin alive in a cycle.
  std::weak_ptr<PlgSP2Ex> weak = WeakSelf<PlgSP2Ex>();
  corekit::Error err = ReloadHandle(*s, "subconf", conf.ValueByName("subconf"),
                                    [weak](const std::string&, const std::string& topic, const corekit::Args& args) {
                                      auto self = weak.lock();
                                      return self && self->onRecvAdapter(topic, args);
                                    });
  // Data may arrive before the new output is stored: it goes to the former one, or on the first
  // load is taken and dropped because Output() is null.
  ReloadOutputConf(conf.ValueByName("output"));
  {
    std::lock_guard lock(mu);
    output = OutputEx;
  }
  EndConf(conf);
  return err;
}

bool PlgSP2Ex::onRecvAdapter(const std::string& topic, const corekit::Args& args) {
  const std::any* payload = DataPayload(args);
  if (!payload) return false;
  auto out = Output();
  if (!out) return true;
  const std::string task = out->GetOutputTopic();
  const std::string& to = task.empty() ? topic : task;
  if (out->SupportIPub()) {
    // Code 0 must carry Bytes here; other codes pass with whatever type they hold.
    if (MessageCode(args) == 0 && !std::any_cast<corekit::Bytes>(payload)) return false;
    out->Pub(to, 0, corekit::Args{*payload});
    return true;
  }
  // Its data interface, key-value interface or subscription centre; the
  // data is dropped when it has none.
  out->DispatchData(to, {}, *payload, {});
  return true;
}

corekit::Error PlgSP2Ex::Close() {
  std::shared_ptr<sputils::SpBaseSub> s;
  {
    std::lock_guard lock(mu);
    s = sub;
  }
  if (s) s->Close();
  // The base close releases the output handle.
  EndClose();
  return {};
}

void PlgSP2Ex::FillStatus(wrapper::SuperValue& st) {
  std::shared_ptr<sputils::SpBaseSub> s;
  {
    std::lock_guard lock(mu);
    s = sub;
  }
  auto out = Output();
  st.SetKeyString("sub", s ? s->StatusText() : std::string());
  st.SetKeyString("output", out ? out->StatusString() : std::string());
}

std::pair<std::any, corekit::Error> CreateSP2ExPlgFunc(const corekit::Args& args) {
  return plgbase::CreatePlugWithID<PlgSP2Ex>(args);
}

}  // namespace plugin
