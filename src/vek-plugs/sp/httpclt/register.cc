#include "vek-plugs/sp/httpclt/register.h"

#include <curl/curl.h>

#include <memory>
#include <mutex>
#include <utility>

#include "vek-plugs/sp/httpclt/http_clt_node.h"

namespace httpclt {

void Register() {
  static std::once_flag once;
  std::call_once(once, [] {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    // Each text its own node, so that one user's run count is not used up
    // by another's; only the settings are the node's own keys, so that a
    // misspelt one is named.
    sputils::ConnKeyFunc key = sputils::WholeMap();
    key.takes = sputils::ListedKeys({"url", "method", "body", "interval", "runtimes", "utcflag"}).takes;
    sputils::RegisterSpType({"sp.httpclt"},
                            {"url", "method", "body", "interval", "runtimes", "utcflag"},
                            std::move(key), [](const std::string& text) {
      return std::any(corekit::ObjectPtr(std::make_shared<HttpCltNode>(text)));
    });
  });
}

}  // namespace httpclt
