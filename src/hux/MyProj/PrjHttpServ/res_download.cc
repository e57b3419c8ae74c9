#include "hux/MyProj/PrjHttpServ/res_download.h"

#include "hux/goutils/utils/file_ops.h"
#include "hux/goutils/whttp/http_client.h"

namespace PrjHttpServ {

corekit::Error DownResFromServ(const std::string& url, const std::string& filename) {
  auto [resp, err] = whttp::DefaultHttpClient().Get(url);
  if (err) return err;
  if (resp.StatusCode == 404 || resp.StatusCode == 503) return corekit::NewError(resp.Status);
  return utils::NewFileData(filename, resp.Body).second;
}

}  // namespace PrjHttpServ
