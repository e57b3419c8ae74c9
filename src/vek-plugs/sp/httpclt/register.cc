#include "vek-plugs/sp/httpclt/register.h"

#include <curl/curl.h>

#include <memory>
#include <mutex>

#include "vek-plugs/sp/httpclt/http_clt_node.h"

namespace httpclt {

void Register() {
  static std::once_flag once;
  std::call_once(once, [] {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    sputils::RegisterSpType({"sp.httpclt"}, sputils::WholeMap(), [](const std::string& key) {
      return std::any(corekit::ObjectPtr(std::make_shared<HttpCltNode>(key)));
    });
  });
}

}  // namespace httpclt
