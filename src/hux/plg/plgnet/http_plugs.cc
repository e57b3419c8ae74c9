#include "hux/plg/plgnet/http_plugs.h"

#include "corekit/factory/factory.h"
#include "hux/plg/plgnet/file_serv_plg.h"
#include "hux/plg/plgnet/file_upload_plg.h"
#include "hux/plg/plgnet/json_post_clt.h"

namespace plgnet {

void RegisterHttpPlugs() {
  static const bool once = [] {
    factory::RegisterCreateFunc("net.http.fileupload", CreateNetHttpUploadPlg);
    factory::RegisterCreateFunc("http.cmd.upload", CreateNetHttpUploadPlg);
    factory::RegisterCreateFunc("net.http.filesvr", CreateNetHttpFileSvrPlugin);
    factory::RegisterCreateFunc("net.http.cache.clt", CreatePlgCacheHttpClt);
    return true;
  }();
  (void)once;
}

}  // namespace plgnet
