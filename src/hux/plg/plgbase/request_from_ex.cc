#include "hux/plg/plgbase/request_from_ex.h"

#include "hux/goutils/utils/default_workers.h"
#include "hux/plg/plgbase/plug_create.h"

namespace plgbase {

corekit::Error RequestFromExPlg::ReloadConf(const wrapper::SuperValue& conf) {
  if (!conf || !conf.Val()) return {};
  PrepareConf();
  implPlg->ConfigOwnerPlug(weak_from_this().lock());
  implPlg->ReloadConf(conf.ValueByName("impl-plg"));
  respPlg->ReloadConf(conf.ValueByName("resp-plg"));
  // Subscribed last, so no request arrives before its answer has a way.
  reqPlg->ReloadConfAndSubscribe(conf.ValueByName("req-plg"), DataCallback(&RequestFromExPlg::onRequest));
  return {};
}

corekit::Error RequestFromExPlg::Close() {
  RequestExBase::Close();
  implPlg->Release();
  return {};
}

void RequestFromExPlg::onRequest(const std::any& data) {
  // A copy of our own: the caller's tree may be used again on its thread
  // once it stops waiting.
  auto [req, id] = TakeMessage(data);
  if (id.empty()) return;
  std::weak_ptr<PlgBase> weak = weak_from_this();
  // A refused post (the key's queue full) is not reported.
  utils::DefaultWorkers()->PostTaskFunc(std::any(id), [weak, id, req] {
    if (auto self = std::static_pointer_cast<RequestFromExPlg>(weak.lock())) self->serve(id, req);
  });
}

void RequestFromExPlg::serve(const std::string& id, wrapper::SuperValue req) {
  if (IsRelease()) return;
  if (req.IsObject()) req.RemoveKey(kRequestUUID);
  std::any res = implPlg->DoRequest({std::any(req)});
  if (const auto* e = std::any_cast<corekit::Error>(&res); e && *e) {
    wrapper::SuperValue answer = wrapper::NewSVObject();
    answer.SetKeyValues("__resp_raw_err", e->Error(), std::string(kRequestUUID), id);
    respPlg->DispatchData("", Sender(), answer, {});
    return;
  }
  auto [answer, err] = wrapper::NewSVFrom(res, false);
  if (err || !answer || !answer.Val()) {
    WarnIllegal(res);
    return;
  }
  answer.SetKeyString(kRequestUUID, id);
  respPlg->DispatchData("", Sender(), answer, {});
}

std::pair<std::any, corekit::Error> NewRequestFromExPlg(const corekit::Args& args) {
  return CreatePlugWithID<RequestFromExPlg>(args);
}

}  // namespace plgbase
