#include "platform/httpserver/cross_site.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>

#include <chrono>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace httpserver {
namespace {

struct HostPort {
  std::string host;  // lower case, IPv6 without brackets
  std::string port;  // empty: the scheme's own
};

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

std::string_view trimmed(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

HostPort splitHostPort(std::string_view authority) {
  HostPort hp;
  if (!authority.empty() && authority.front() == '[') {
    size_t end = authority.find(']');
    if (end == std::string_view::npos) return {lower(authority), ""};
    hp.host = lower(authority.substr(1, end - 1));
    if (end + 1 < authority.size() && authority[end + 1] == ':') hp.port = authority.substr(end + 2);
    return hp;
  }
  size_t colon = authority.rfind(':');
  hp.host = lower(authority.substr(0, colon));
  if (colon != std::string_view::npos) hp.port = authority.substr(colon + 1);
  return hp;
}

// Whether the URL ("scheme://[user@]host[:port]/...") names the site asked
// (the scheme of the connection, host and port of the Host header); false
// for anything else.
bool namesHostAsked(std::string_view url, const Request& r) {
  size_t sep = url.find("://");
  if (sep == std::string_view::npos || sep == 0) return false;
  const std::string scheme = lower(url.substr(0, sep));
  if (scheme != (r.TLS ? "https" : "http")) return false;
  std::string_view authority = url.substr(sep + 3);
  authority = authority.substr(0, authority.find_first_of("/?#"));
  if (size_t at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
  HostPort from = splitHostPort(authority);
  HostPort asked = splitHostPort(r.Host);
  if (from.host.empty() || from.host != asked.host) return false;
  const char* schemePort = r.TLS ? "443" : "80";
  if (from.port.empty()) from.port = schemePort;
  if (asked.port.empty()) asked.port = schemePort;
  return from.port == asked.port;
}

// The addresses of this machine's interfaces, read again when one asked is
// not among them (an interface may come up while the process runs), at
// most once a second.
class MachineAddrs {
 public:
  bool Has(const std::string& text) {
    unsigned char addr[sizeof(in6_addr)] = {};
    int family = AF_INET;
    if (inet_pton(AF_INET, text.c_str(), addr) != 1) {
      family = AF_INET6;
      if (inet_pton(AF_INET6, text.c_str(), addr) != 1) return false;
    }
    if (family == AF_INET && addr[0] == 127) return true;
    if (family == AF_INET6 && std::memcmp(addr, &in6addr_loopback, sizeof(in6_addr)) == 0) return true;
    const std::string key(reinterpret_cast<const char*>(addr), family == AF_INET ? 4 : 16);
    std::lock_guard lock(mu_);
    if (holds(key)) return true;
    auto now = std::chrono::steady_clock::now();
    if (read_ && now - readAt_ < std::chrono::seconds(1)) return false;
    read_ = true;
    readAt_ = now;
    reread();
    return holds(key);
  }

 private:
  bool holds(const std::string& key) const {
    for (const std::string& a : addrs_) {
      if (a == key) return true;
    }
    return false;
  }
  void reread() {
    addrs_.clear();
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return;
    for (ifaddrs* i = list; i; i = i->ifa_next) {
      if (!i->ifa_addr) continue;
      if (i->ifa_addr->sa_family == AF_INET) {
        const auto* in = reinterpret_cast<const sockaddr_in*>(i->ifa_addr);
        addrs_.emplace_back(reinterpret_cast<const char*>(&in->sin_addr), 4);
      } else if (i->ifa_addr->sa_family == AF_INET6) {
        const auto* in6 = reinterpret_cast<const sockaddr_in6*>(i->ifa_addr);
        addrs_.emplace_back(reinterpret_cast<const char*>(&in6->sin6_addr), 16);
      }
    }
    freeifaddrs(list);
  }

  std::mutex mu_;
  std::vector<std::string> addrs_;              // guarded by mu_
  bool read_ = false;                           // guarded by mu_
  std::chrono::steady_clock::time_point readAt_;  // guarded by mu_
};

MachineAddrs& machineAddrs() {
  static MachineAddrs& addrs = *new MachineAddrs();  // requests may run during exit
  return addrs;
}

class ListedNames {
 public:
  void Set(const std::string& owner, const std::vector<std::string>& names) {
    std::vector<std::string> lowered;
    for (const std::string& n : names) {
      if (!n.empty()) lowered.push_back(lower(n));
    }
    std::lock_guard lock(mu_);
    if (lowered.empty()) {
      byOwner_.erase(owner);
    } else {
      byOwner_[owner] = std::move(lowered);
    }
  }
  bool Has(const std::string& host) {
    std::lock_guard lock(mu_);
    for (const auto& [owner, names] : byOwner_) {
      for (const std::string& n : names) {
        if (n == host) return true;
      }
    }
    return false;
  }

 private:
  std::mutex mu_;
  std::map<std::string, std::vector<std::string>> byOwner_;  // guarded by mu_
};

ListedNames& listedNames() {
  static ListedNames& names = *new ListedNames();
  return names;
}

// Whether any Sec-Fetch-Site value, in any of its fields or comma-joined,
// says other than "same-origin" or "none".
bool fetchedFromOtherSite(const Request& r) {
  for (const std::string& field : r.Header.Values("Sec-Fetch-Site")) {
    std::string_view rest = field;
    if (trimmed(rest).empty()) continue;
    while (true) {
      const size_t comma = rest.find(',');
      const std::string site = lower(trimmed(rest.substr(0, comma)));
      if (site != "same-origin" && site != "none") return true;
      if (comma == std::string_view::npos) break;
      rest.remove_prefix(comma + 1);
    }
  }
  return false;
}

}  // namespace

void ListHostNames(const std::string& owner, const std::vector<std::string>& names) {
  listedNames().Set(owner, names);
}

// Browsers always send a Host: a request without one comes from a tool.
bool AnswersTo(const Request& r) {
  if (r.Host.empty()) return true;
  const std::string host = splitHostPort(r.Host).host;
  return host == "localhost" || machineAddrs().Has(host) || listedNames().Has(host);
}

bool FromOtherSite(const Request& r) {
  if (fetchedFromOtherSite(r)) return true;
  for (const char* name : {"Origin", "Referer"}) {
    const std::string value = r.Header.Get(name);
    const std::string_view from = trimmed(value);
    if (!from.empty() && !namesHostAsked(from, r)) return true;
  }
  return false;
}

bool AdmitFromOtherSites(const Handler& h, ResponseWriter& w, const Request& r) {
  if (r.Header.Values("Origin").size() > 1) {
    WriteError(w, "400 Bad Request", 400);
    return false;
  }
  if (AnswersTo(r) && (!h.ChangesState(r) || h.OpenToOtherSites(r) || !FromOtherSite(r))) return true;
  WriteError(w, kOtherSiteText, 403);
  return false;
}

}  // namespace httpserver
