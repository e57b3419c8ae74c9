// Fetching URLs and posting JSON through the shared HTTP client
// (whttp::SharedHttpClient), reading replies under the process's reply
// convention: "code" -1 is a refusal whose "msg" says why. No state is
// kept between calls; thread-safe.
#pragma once

#include <string>
#include <string_view>
#include <utility>

#include "corekit/error.h"
#include "hux/MyProj/wrapper/super_value.h"

namespace PrjHttpClt {

// The package set-up: the process's default client is made here, before
// any plugin runs. Calling again does nothing.
void SetupPackage();

// The body of any reply but 404 and 503, which fail with the status text.
std::pair<std::string, corekit::Error> GetUrl(const std::string& url);

// GetUrl's body, cleaned of control characters (each run becomes a blank)
// and parsed; a "code" of -1 comes back with the value and an error of its
// "msg".
std::pair<wrapper::SuperValue, corekit::Error> GetUrlAsJSON(const std::string& url);

// POSTs the text as "application/json". An empty reply fails with
// "响应数据为空", a reply that is not JSON with "解析响应数据:%s, 出现异常:%s";
// "code" -1 gives the value with an error of "msg" (or
// "提取不到错误信息:%s" with the whole reply when "msg" is empty).
std::pair<wrapper::SuperValue, corekit::Error> PostJsonEx(const std::string& url, std::string_view json);

// POSTs the text and parses the reply in a pooled arena, whatever its
// "code"; the caller releases the value with Clear.
std::pair<wrapper::SuperValue, corekit::Error> PostJsonEx2(const std::string& url, std::string_view json);

}  // namespace PrjHttpClt
