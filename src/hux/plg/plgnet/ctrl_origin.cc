#include "hux/plg/plgnet/ctrl_origin.h"

#include <arpa/inet.h>
#include <strings.h>

#include <string>

namespace plgnet {
namespace {

// "scheme://host[:port]/..." -> "host[:port]"; empty when not a URL.
std::string_view authorityOf(std::string_view url) {
  size_t scheme = url.find("://");
  if (scheme == std::string_view::npos) return {};
  std::string_view rest = url.substr(scheme + 3);
  return rest.substr(0, rest.find_first_of("/?#"));
}

bool isAddressOrLocalhost(std::string_view hostPort) {
  std::string host(hostPort);
  if (!host.empty() && host.front() == '[') {
    size_t end = host.find(']');
    host = host.substr(1, end == std::string::npos ? std::string::npos : end - 1);
  } else if (size_t colon = host.rfind(':'); colon != std::string::npos) {
    host.resize(colon);
  }
  if (strcasecmp(host.c_str(), "localhost") == 0) return true;
  unsigned char buf[sizeof(in6_addr)];
  return inet_pton(AF_INET, host.c_str(), buf) == 1 || inet_pton(AF_INET6, host.c_str(), buf) == 1;
}

}  // namespace

bool SameSiteRequest(const httpserver::Request& r) {
  std::string from = r.Header.Get("Origin");
  if (from.empty()) from = r.Header.Get("Referer");
  if (from.empty()) return true;
  std::string_view site = authorityOf(from);
  return !site.empty() && site.size() == r.Host.size() && strncasecmp(site.data(), r.Host.data(), site.size()) == 0 &&
         isAddressOrLocalhost(r.Host);
}

bool AdmitStateChange(httpserver::ResponseWriter& w, const httpserver::Request& r) {
  if (SameSiteRequest(r)) return true;
  httpserver::WriteError(w, "拒绝来自其他站点的请求", 403);
  return false;
}

}  // namespace plgnet
