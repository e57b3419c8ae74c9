#include "hux/plg/plgnet/http_plugs.h"

#include <memory>

#include "corekit/factory/factory.h"
#include "hux/plg/plgbase/conf_keys.h"
#include "hux/plg/plgbase/plug_create.h"
#include "hux/plg/plgnet/cmd_poll_clt.h"
#include "hux/plg/plgnet/file_serv_plg.h"
#include "hux/plg/plgnet/file_upload_plg.h"
#include "hux/plg/plgnet/json_post_clt.h"
#include "hux/plg/plgnet/notify_clt.h"
#include "hux/plg/plgnet/plug_pages.h"

namespace plgnet {
namespace {

// The upload plugin takes its id from the registry only.
std::pair<std::any, corekit::Error> createUpload(const corekit::Args&) {
  return {corekit::ObjectPtr(std::make_shared<NetHttpUploadPlg>()), {}};
}

}  // namespace

void RegisterHttpPlugs() {
  static const bool once = [] {
    factory::RegisterCreateFunc("net.http.fileupload", createUpload);
    factory::RegisterCreateFunc("http.cmd.upload", createUpload);
    factory::RegisterCreateFunc("net.http.filesvr", plgbase::CreatePlugWithID<NetHttpFileSvrPlugin>);
    factory::RegisterCreateFunc("net.http.cache.clt", plgbase::CreatePlugWithID<PlgCacheHttpClt>);
    factory::RegisterCreateFunc("net.http.cmd.clt", plgbase::CreatePlugWithID<PlgCmdHttpClt>);
    factory::RegisterCreateFunc("net.http.clt.notify", plgbase::CreatePlugWithID<PlgHttpCltNotify>);
    plgbase::SetMessagePageFinder(MessagePageOf);
    return true;
  }();
  (void)once;
}

}  // namespace plgnet
