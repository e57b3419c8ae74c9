// Requests from pages of another site. A browser sends whatever a page of
// any site asks for to a listener on the loopback or the local network:
// images, links and forms need no permission, and a name the other site
// controls can be pointed at this machine (DNS rebinding). Every server
// therefore refuses, in its router (serve_mux.h), a request that changes
// state (Handler::ChangesState)
// when the browser tells it comes from elsewhere, unless its route is
// open to other sites (Handler::OpenToOtherSites). Tools such as curl
// send none of the headers that tell, ask by an address or a listed name,
// and pass.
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

// Whether a browser sent r from a page of another site: Sec-Fetch-Site
// "cross-site" or "same-site"; an Origin ("null" included) or a Referer
// that names another host or port than the Host asked, or is no URL; and,
// for a request that changes state, a Host that is not an address of this
// machine, "localhost" or a listed name.
bool FromOtherSite(const Request& r, bool changes);

// false after the 403 reply kOtherSiteText to a request of another site
// that changes state where h is not open to other sites.
bool AdmitFromOtherSites(const Handler& h, ResponseWriter& w, const Request& r);

}  // namespace httpserver
