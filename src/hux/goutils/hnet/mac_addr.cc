/*
 * Gathers the link-layer addresses of the machine's interfaces as raw bytes, picks one by
 * interface index and renders it as hex pairs.
 */
#include "hux/goutils/hnet/mac_addr.h"

#include <ifaddrs.h>
#include <linux/if_packet.h>
#include <sys/socket.h>

#include <cerrno>

#include "corekit/files.h"

namespace hnet {

std::string FirstMacOf(const std::vector<InterfaceHw>& interfaces) {
  const InterfaceHw* best = nullptr;
  for (const auto& i : interfaces) {
    // The zero prefix is built with a count, since a literal of zero bytes would convert to an
    // empty string.
    if (i.addr.size() < 6 || i.addr.compare(0, 3, std::string(3, '\0')) == 0) continue;
    if (best == nullptr || i.index < best->index) best = &i;
  }
  return best ? best->addr : "";
}

std::pair<std::string, corekit::Error> GetFirstMacEx() {
  ifaddrs* list = nullptr;
  if (::getifaddrs(&list) != 0) return {"", corekit::OsError("getifaddrs", "", errno)};
  std::vector<InterfaceHw> interfaces;
  for (ifaddrs* a = list; a != nullptr; a = a->ifa_next) {
    // An interface has one entry per address family, and an entry may have no address at all.
    if (a->ifa_addr == nullptr || a->ifa_addr->sa_family != AF_PACKET) continue;
    const auto* ll = reinterpret_cast<const sockaddr_ll*>(a->ifa_addr);
    interfaces.push_back({ll->sll_ifindex, std::string(reinterpret_cast<const char*>(ll->sll_addr), ll->sll_halen)});
  }
  ::freeifaddrs(list);
  return {FirstMacOf(interfaces), corekit::Error()};
}

std::string GetFirstMacAsStringEx() {
  auto [mac, err] = GetFirstMacEx();
  if (err) return "";
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  // Unsigned, or a byte such as 0xaa would be negative and index before kHex; here it gives 10 and
  // 10, "aa".
  for (unsigned char b : mac) {
    if (!out.empty()) out.push_back(':');
    out.push_back(kHex[b >> 4]);
    out.push_back(kHex[b & 15]);
  }
  return out;
}

}  // namespace hnet
