#include "hux/goutils/whttp/http_get.h"

#include "corekit/format.h"
#include "hux/goutils/whttp/http_client.h"

namespace whttp {

std::pair<std::string, corekit::Error> HttpGet(const std::string& url) {
  auto [resp, err] = SharedHttpClient().Get(url);
  if (resp.StatusCode == 0) return {"", err};
  if (resp.StatusCode == 200 || resp.StatusCode == 307 || resp.StatusCode == 308) {
    return {std::move(resp.Body), err};
  }
  if (!resp.Body.empty()) return {"", corekit::Errorf("%d %s", resp.StatusCode, resp.Body)};
  return {"", corekit::NewError(resp.Status)};
}

std::pair<std::string, corekit::Error> DefaultHttpGetRespBuf(const std::string& url) {
  auto [resp, err] = SharedHttpClient().Get(url);
  return {std::move(resp.Body), err};
}

}  // namespace whttp
