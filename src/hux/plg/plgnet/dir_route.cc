#include "hux/plg/plgnet/dir_route.h"

#include "corekit/format.h"
#include "hux/MyProj/PrjHttpUtils/http_funcs.h"
#include "hux/goutils/httpfs/file_handler.h"
#include "hux/goutils/utils/text_case.h"

namespace plgnet {

std::shared_ptr<httpserver::Handler> NewDirRouteHandler(const DirRouteConf& conf) {
  auto fs = httpfs::FileServer(httpfs::Dir(conf.path), utils::CompareIgnoreCase(conf.listtype, "json") == 0 ? 1 : 0);
  fs->ListFiles = conf.listfiles;
  fs->OnAcceptRequest = [cross = conf.allowcross](httpserver::ResponseWriter& w, httpserver::Request&) {
    if (cross && cross()) PrjHttpUtils::AllowCrossAccessSet(&w);
    return true;
  };
  return httpserver::ReadsOnly(httpserver::StripPrefix(conf.pattern, fs));
}

std::string DirRouteText(const DirRouteConf& conf) {
  return corekit::Sprintf("pattern:[%s], path:[%s], listtype:%s, listfiles:%s", conf.pattern, conf.path, conf.listtype,
                          conf.listfiles ? "true" : "false");
}

}  // namespace plgnet
