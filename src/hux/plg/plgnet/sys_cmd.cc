// Runtime plugin commands: "/sys/cmd" applies definitions from the body,
// "/sys/reload" asks the list loaders to reload now.
#include <chrono>
#include <thread>

#include "corekit/clip_text.h"
#include "corekit/subpub/default_hubs.h"
#include "corekit/subpub/subchannel.h"
#include "hux/plg/plgbase/plug_load.h"
#include "hux/plg/plgbase/secret_mask.h"
#include "hux/plg/plgnet/ctrl_origin.h"
#include "hux/plg/plgnet/net_http_plgctrl.h"

namespace plgnet {

namespace {

constexpr int64_t kBadRequest = 400;

// The first definition without an id (the registry skips it), or none.
wrapper::SuperValue definitionWithoutId(const wrapper::SuperValue& v) {
  if (!v.IsArray()) return v.StringByName("id", "").empty() ? v : wrapper::SuperValue();
  for (int64_t i = 0; i < v.Length(); i++) {
    if (auto d = v.ValueByIndex(i); d.StringByName("id", "").empty()) return d;
  }
  return {};
}

}  // namespace

void NetHttpPlgCtrl::OnHttpCmd(httpserver::ResponseWriter& w, httpserver::Request& r) {
  if (!AdmitStateChange(w, r)) return;
  auto rec = NewPlgHttpRec(&w, &r);
  auto fail = [&rec](int64_t code, const std::string& msg) {
    rec->ResponseJSONValues("code", -1, "errcode", code, "msg", msg);
  };
  // The body is the definition whatever its content type: "curl -d" sends
  // JSON as a form.
  if (auto err = rec->CheckReadBody()) return fail(kBadRequest, err.Error());
  if (rec->BodyBuf.empty()) return fail(kBadRequest, "请求中没有插件定义");
  auto [defs, perr] = wrapper::NewSVFromBuf(rec->BodyBuf);
  if (perr) return fail(kBadRequest, perr.Error());
  auto res = plgbase::ReloadPlgFromJSON(defs);
  if (res.err) return fail(res.code, res.err.Error());
  if (auto skipped = definitionWithoutId(defs)) {
    return fail(kBadRequest, corekit::Sprintf("配置[%s]忽略,没有指定id",
                                              corekit::ClipText(plgbase::MaskSecrets(skipped).AsJSONBytes(false))));
  }
  rec->ResponseJSONValues("code", 0);
}

void NetHttpPlgCtrl::OnHttpReload(httpserver::ResponseWriter& w, httpserver::Request& r) {
  if (!AdmitStateChange(w, r)) return;
  auto rec = NewPlgHttpRec(&w, &r);
  rec->CheckDecodeBody();
  subpub::DefaultSubchannel()->Pub("/plug/reload", 0,
                                   corekit::MakeArgs(corekit::ObjectPtr(shared_from_this()), std::string("reload")));
  std::this_thread::sleep_for(std::chrono::milliseconds(1));
  rec->ResponseJSONValues("code", 0);
}

}  // namespace plgnet
