/*
 * Turns an HTTP request into a call of another plugin and its result into the JSON reply. The
 * request tree is built in a fixed order: body, then template, then "args." URL parameters.
 * Refusals and failures are replied with code -1.
 */
#include "vek-plugs/dbs/redirect_handle.h"

#include "vek-plugs/dbs/sql_fill.h"

namespace dbs {

std::any DbsHandle_Redirect::ReloadConf(const corekit::Args& args) {
  wrapper::SuperValue c = ConfOf(args);
  if (!c) return {};
  redirectPlg.ReloadConf(c.ValueByName("redirect"));
  wrapper::SuperValue templ = c.ValueByName("request-templ");
  std::lock_guard lock(mu_);
  request_templ = templ ? templ.Clone() : wrapper::SuperValue();
  maxTimeout = c.IntByName("max-timeout-secs", 60);
  return {};
}

corekit::Error DbsHandle_Redirect::Close() {
  redirectPlg.Release();
  return {};
}

std::any DbsHandle_Redirect::Execute(const corekit::Args& args) {
  uri_task* task = TaskOf(args);
  if (task == nullptr || task->req == nullptr || !task->owner) return {};
  PrjHttpUtils::HttpRec& rec = *task->req;
  wrapper::SuperValue req = rec.Req;
  // An empty tree, "{}" included, gets the body text under "raw"; anything but an object is first
  // replaced by one, since members are set on it.
  if (!(req.IsObject() || req.IsArray()) || req.Length() == 0) {
    if (!req.IsObject()) req = rec.Req = wrapper::NewSVObject();
    req.SetKeyString("raw", rec.BodyBuf);
  }
  wrapper::SuperValue templ;
  int64_t max = 0;
  {
    // The settings are taken out under the lock and used after it, so a long request does not
    // block a reload.
    std::lock_guard lock(mu_);
    templ = request_templ;
    max = maxTimeout;
  }
  // Each waiting request holds a handler thread: its wait is bounded.
  const int64_t timeout = rec.QryAsInt("timeout", 10);
  if (timeout < 1 || timeout > max) {
    rec.ResponseJSONValues("code", -1, "msg", corekit::Sprintf("timeout超出范围:%d(1-%d)", timeout, max));
    return {};
  }
  // The template goes over the body: its members win over those the client sent.
  if (templ) req.CopyFrom(templ);
  checkTaskArgs(*task);
  std::any r = redirectPlg.DoRequest({req, timeout});
  if (!r.has_value()) {
    rec.ResponseJSONValues("code", -1, "msg", "redirectPlg插件响应为nil");
  } else if (const auto* e = std::any_cast<corekit::Error>(&r)) {
    rec.ResponseJSONValues("code", -1, "msg", e->Error());
  } else if (const auto* v = std::any_cast<wrapper::SuperValue>(&r)) {
    rec.ResponseJSONValues(*v);
  } else {
    rec.ResponseJSONValues("code", -1, "msg", "redirectPlg插件响应类型不支持");
  }
  return {};
}

}  // namespace dbs
