// Runtime plugin commands: "/sys/cmd" applies definitions from the body,
// "/sys/reload" asks the list loaders to reload now.
#include <chrono>
#include <thread>

#include "corekit/subpub/default_hubs.h"
#include "corekit/subpub/subchannel.h"
#include "hux/plg/plgbase/plug_load.h"
#include "hux/plg/plgnet/net_http_plgctrl.h"

namespace plgnet {

void NetHttpPlgCtrl::OnHttpCmd(httpserver::ResponseWriter& w, httpserver::Request& r) {
  auto rec = NewPlgHttpRec(&w, &r);
  rec->CheckDecodeBody();
  // "curl -d" sends JSON as a form: a body that is a JSON document counts.
  if (rec->Req.Length() == 0 && !rec->CheckReadBody() && !rec->BodyBuf.empty() &&
      (rec->BodyBuf.front() == '{' || rec->BodyBuf.front() == '[')) {
    if (auto [v, err] = wrapper::NewSVFromBuf(rec->BodyBuf); !err && v) rec->Req = v;
  }
  auto res = plgbase::ReloadPlgFromJSON(rec->Req);
  if (res.err) return rec->ResponseJSONValues("code", -1, "errcode", res.code, "msg", res.err.Error());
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
