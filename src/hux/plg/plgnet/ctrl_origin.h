// Requests that change the running plugins ("/sys/cmd", "/sys/reload",
// plugin actions) are refused when a browser sends them from a page of
// another site: any page a browser shows could otherwise post plugin
// definitions to a control port on the loopback. Tools such as curl send
// neither Origin nor Referer and pass.
#pragma once

#include <string_view>

#include "platform/httpserver/handler.h"

namespace plgnet {

// Whether the Origin (or, without one, the Referer) names the host the
// request was sent to, given as an IP address or "localhost" (a name
// another site controls could be pointed at the loopback); true without
// either header.
bool SameSiteRequest(const httpserver::Request& r);

// false after a 403 reply for a request from another site.
bool AdmitStateChange(httpserver::ResponseWriter& w, const httpserver::Request& r);

}  // namespace plgnet
