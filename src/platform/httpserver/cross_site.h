// Requests from pages of another site. A browser sends whatever a page of
// any site asks for to a listener on the loopback or the local network:
// images, links and forms need no permission, and a name the other site
// controls can be pointed at this machine (DNS rebinding), after which
// its pages read this one's replies as their own. Every server therefore
// refuses, in its router (serve_mux.h), any request asked by a Host that
// is not a name of this machine, and a request that changes state
// (Handler::ChangesState) when the browser tells it comes from elsewhere,
// unless its route is open to other sites (Handler::OpenToOtherSites).
// Tools such as curl send none of the headers that tell, ask by an
// address or a listed name (or send no Host), and pass.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/httpserver/handler.h"

namespace httpserver {

// The reply to a refused request, with 403.
inline constexpr std::string_view kOtherSiteText = "拒绝来自其他站点的请求";

// The host names (any case, no port) the operator lists as names of this
// process's listeners besides this machine's addresses and "localhost",
// one list per owner (a control plugin's id); an empty list removes the
// owner's. Process-wide.
void ListHostNames(const std::string& owner, const std::vector<std::string>& names);

// Whether r asks by no Host, or by an address of this machine,
// "localhost" or a listed name.
bool AnswersTo(const Request& r);

// Whether a browser sent r from a page of another site: a Sec-Fetch-Site
// value other than "same-origin" or "none"; an Origin ("null" included)
// or a Referer that names another scheme, host or port than the
// connection and the Host asked, or is no URL.
bool FromOtherSite(const Request& r);

// false after the reply to a request refused: 400 to repeated Origin
// fields, 403 kOtherSiteText to a Host not answered to, and to a request
// of another site that changes state where h is not open to other sites.
bool AdmitFromOtherSites(const Handler& h, ResponseWriter& w, const Request& r);

}  // namespace httpserver
