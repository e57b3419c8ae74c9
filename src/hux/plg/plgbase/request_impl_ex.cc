/*
 * Sends a request and blocks the caller on a session named by a fresh id. DoRequest and onAnswer
 * meet only through that id: one opens the session and waits, the other completes it from the
 * delivery thread.
 */
#include "hux/plg/plgbase/request_impl_ex.h"

#include "hux/goutils/utils/convert.h"
#include "hux/goutils/utils/convert_helpers.h"
#include "hux/goutils/utils/rendezvous.h"
#include "hux/plg/plgbase/plug_create.h"

namespace plgbase {

corekit::Error RequestImplExPlg::ReloadConf(const wrapper::SuperValue& conf) {
  if (!conf || !conf.Val()) return {};
  PrepareConf();
  reqPlg->ReloadConf(conf.ValueByName("req-plg"));
  respPlg->ReloadConfAndSubscribe(conf.ValueByName("resp-plg"), DataCallback(&RequestImplExPlg::onAnswer));
  return {};
}

std::any RequestImplExPlg::DoRequest(const corekit::Args& args) {
  const auto* arg = args.empty() ? nullptr : std::any_cast<wrapper::SuperValue>(&args[0]);
  if (!arg || !*arg || !arg->Val()) return corekit::NewError("非法的参数");
  const int64_t secs = args.size() > 1 ? utils::GetInt64Value(args[1], 30) : 30;
  // The plugin id in front, as in "caller_17", keeps the ids of several calling plugins on one
  // answer topic apart.
  const std::string id = corekit::Sprintf("%s_%d", GetPlugID(), utils::NewObjectDNA());
  wrapper::SuperValue req = *arg;
  req.SetKeyString(kRequestUUID, id);
  // Opened before the dispatch, since a fast transport can deliver the answer before DispatchData
  // returns, and onAnswer would then find no waiter.
  auto rs = utils::GetRequestSession(id);
  // A request nobody can wait for is not sent: it would run remotely for
  // nothing.
  if (rs) reqPlg->DispatchData("", Sender(), req, {});
  return utils::RequestSessionWaitResp(rs, secs * corekit::Second);
}

void RequestImplExPlg::onAnswer(const std::any& data) {
  auto [v, id] = TakeMessage(data);
  if (id.empty()) return;
  // The tree is this plugin's own copy, so other subscribers of the answer topic still see the id.
  if (v.IsObject()) v.RemoveKey(kRequestUUID);
  // No waiter (timed out, or another process's request): dropped quietly.
  utils::DoRequestSessionResp(id, std::any(v));
}

std::pair<std::any, corekit::Error> NewRequestImplExPlg(const corekit::Args& args) {
  return CreatePlugWithID<RequestImplExPlg>(args);
}

}  // namespace plgbase
