#include <ifaddrs.h>
#include <netpacket/packet.h>

#include <mutex>

#include "corekit/format.h"
#include "corekit/immortal.h"
#include "hux/goutils/utils/interval_timer.h"
#include "hux/plg/plgnet/plug_pages.h"

namespace plgnet {

std::string MachineMac() {
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return {};
  std::string mac;
  for (ifaddrs* a = list; a != nullptr && mac.empty(); a = a->ifa_next) {
    if (a->ifa_addr == nullptr || a->ifa_addr->sa_family != AF_PACKET) continue;
    const auto* ll = reinterpret_cast<const sockaddr_ll*>(a->ifa_addr);
    bool zero = true;
    for (int i = 0; i < ll->sll_halen && i < 8; i++) zero = zero && ll->sll_addr[i] == 0;
    if (ll->sll_halen != 6 || zero) continue;
    mac = corekit::Sprintf("%02x:%02x:%02x:%02x:%02x:%02x", ll->sll_addr[0], ll->sll_addr[1], ll->sll_addr[2],
                           ll->sll_addr[3], ll->sll_addr[4], ll->sll_addr[5]);
  }
  freeifaddrs(list);
  return mac;
}

namespace {

struct MacCache {
  std::mutex mu;
  std::string mac;  // guarded by mu
  std::shared_ptr<utils::Timer> refresh;
};

MacCache& macCache() {
  static MacCache& c = []() -> MacCache& {
    auto& c = corekit::Immortal<MacCache>();
    c.mac = MachineMac();
    c.refresh = utils::NewTimer();
    c.refresh->SkipFirstTime = 1;
    c.refresh->OnTimer = [&c](const std::any&) {
      std::string mac = MachineMac();
      std::lock_guard lock(c.mu);
      c.mac = std::move(mac);
    };
    c.refresh->ConfigInterval(corekit::Minute, 0);
    return c;
  }();
  return c;
}

}  // namespace

std::string CachedMachineMac() {
  MacCache& c = macCache();
  std::lock_guard lock(c.mu);
  return c.mac;
}

}  // namespace plgnet
