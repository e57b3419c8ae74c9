// Runtime plugin commands: "/sys/cmd" applies definitions from the body,
// "/sys/reload" asks the list loaders to reload now.
#include <chrono>
#include <thread>

#include "corekit/clip_text.h"
#include "corekit/subpub/default_hubs.h"
#include "corekit/subpub/subchannel.h"
#include "hux/plg/plgbase/plug_load.h"
#include "hux/plg/plgbase/secret_mask.h"
#include "hux/plg/plgnet/net_http_plgctrl.h"

namespace plgnet {

namespace {

constexpr int64_t kBadRequest = 400;

bool withoutId(const wrapper::SuperValue& d) { return d.StringByName("id", "").empty(); }
// The registry reads an empty type as "NONE": removing a plugin is asked
// for by that name, not by leaving the type out.
bool withoutType(const wrapper::SuperValue& d) {
  return !withoutId(d) && d.StringByName("type", "").empty() && d.StringByPath("conf.type", "").empty();
}

// The first definition with the fault, or none.
wrapper::SuperValue firstWith(const wrapper::SuperValue& v, bool (*fault)(const wrapper::SuperValue&)) {
  if (!v.IsArray()) return fault(v) ? v : wrapper::SuperValue();
  for (int64_t i = 0; i < v.Length(); i++) {
    if (auto d = v.ValueByIndex(i); fault(d)) return d;
  }
  return {};
}

std::string shown(const wrapper::SuperValue& def) {
  return corekit::ClipText(plgbase::MaskSecrets(def).AsJSONBytes(false));
}

// The reader's text quotes the input where it failed, which may be a
// password left open: only the kind of fault goes back.
std::string parseFailure(const corekit::Error& err) {
  constexpr std::string_view kAt = "处发生错误：";
  const std::string text = err.Error();
  const size_t at = text.rfind(kAt);
  return "解析插件定义发生错误：" + (at == std::string::npos ? std::string("JSON格式错误") : text.substr(at + kAt.size()));
}

}  // namespace

void NetHttpPlgCtrl::OnHttpCmd(httpserver::ResponseWriter& w, httpserver::Request& r) {
  auto rec = NewPlgHttpRec(&w, &r);
  auto fail = [&rec](int64_t code, const std::string& msg) {
    rec->ResponseJSONValues("code", -1, "errcode", code, "msg", msg);
  };
  // The body is the definition whatever its content type: "curl -d" sends
  // JSON as a form.
  if (auto err = rec->CheckReadBody()) return fail(kBadRequest, err.Error());
  if (rec->BodyBuf.empty()) return fail(kBadRequest, "请求中没有插件定义");
  auto [defs, perr] = wrapper::NewSVFromBuf(rec->BodyBuf);
  if (perr) return fail(kBadRequest, parseFailure(perr));
  // Definitions without a type are refused by name; the others of the
  // list are applied all the same.
  std::string refused;
  if (defs.IsArray()) {
    auto typed = wrapper::NewSVArray();
    for (int64_t i = 0; i < defs.Length(); i++) {
      auto d = defs.ValueByIndex(i);
      if (!withoutType(d)) {
        typed.ArrayAppendValue(d);
      } else {
        refused += (refused.empty() ? "" : "; ") + corekit::Sprintf("配置[%s]忽略,没有指定type", shown(d));
      }
    }
    defs = typed;
  } else if (withoutType(defs)) {
    return fail(kBadRequest, corekit::Sprintf("配置[%s]忽略,没有指定type", shown(defs)));
  }
  auto res = plgbase::ReloadPlgFromJSON(defs);
  if (res.err) return fail(res.code, refused.empty() ? res.err.Error() : res.err.Error() + "; " + refused);
  if (!refused.empty()) return fail(kBadRequest, refused);
  if (auto skipped = firstWith(defs, withoutId)) {
    return fail(kBadRequest, corekit::Sprintf("配置[%s]忽略,没有指定id", shown(skipped)));
  }
  rec->ResponseJSONValues("code", 0);
}

void NetHttpPlgCtrl::OnHttpReload(httpserver::ResponseWriter& w, httpserver::Request& r) {
  auto rec = NewPlgHttpRec(&w, &r);
  rec->CheckDecodeBody();
  subpub::DefaultSubchannel()->Pub("/plug/reload", 0,
                                   corekit::MakeArgs(corekit::ObjectPtr(shared_from_this()), std::string("reload")));
  std::this_thread::sleep_for(std::chrono::milliseconds(1));
  rec->ResponseJSONValues("code", 0);
}

}  // namespace plgnet
