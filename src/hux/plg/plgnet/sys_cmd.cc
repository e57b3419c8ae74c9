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
  PlgHttpRec rec(w, r);
  rec.CheckDecodeBody();
  // "curl -d" sends JSON as a form: a body that is a JSON document counts.
  if (!rec.Body.empty() && (rec.Body.front() == '{' || rec.Body.front() == '[') && rec.Req.Length() == 0) {
    if (auto [v, err] = wrapper::NewSVFromBuf(rec.Body); !err && v) rec.Req = v;
  }
  auto res = plgbase::ReloadPlgFromJSON(rec.Req);
  if (res.err) return rec.ResponseErr(res.code, res.err.Error());
  rec.ResponseCode0();
}

void NetHttpPlgCtrl::OnHttpReload(httpserver::ResponseWriter& w, httpserver::Request& r) {
  PlgHttpRec rec(w, r);
  rec.CheckDecodeBody();
  subpub::DefaultSubchannel()->Pub("/plug/reload", 0,
                                   corekit::MakeArgs(corekit::ObjectPtr(shared_from_this()), std::string("reload")));
  std::this_thread::sleep_for(std::chrono::milliseconds(1));
  rec.ResponseCode0();
}

}  // namespace plgnet
