#include "vek-plugs/sp/ntrip/register.h"

#include <memory>
#include <mutex>
#include <utility>

#include "vek-plugs/sp/ntrip/client_node.h"
#include "vek-plugs/sp/ntrip/server_node.h"
#include "vek-plugs/sp/sputils/sp_object.h"

namespace ntrip {
namespace {

// A node from the URL-form text of its canonical key.
template <class Node>
std::any newNode(const std::string& key) {
  corekit::StrMap settings;
  settings.URLFormDecode(key);
  return std::any(corekit::ObjectPtr(std::make_shared<Node>(std::move(settings))));
}

}  // namespace

void Register() {
  static std::once_flag once;
  std::call_once(once, [] {
    sputils::RegisterSpType({"sp.ntripclient", "sp.ntripcli", "sp.ntripclt"},
                            {"connstr", "user", "pass", "mp", "nmea", "blh", "interval", "checkrecvtimeout",
                             "reconnectMinInterval", "disconnectinterval", "blockinterval", "sleeprecvms", "data",
                             "connrand", "copybuf", "proxydial"},
                            sputils::ListedKeys({"connstr", "proxydial", "checkrecvtimeout", "reconnectMinInterval",
                                                 "disconnectinterval", "blockinterval", "connrand", "copybuf",
                                                 "sleeprecvms", "user", "pass", "mp", "nmea", "interval", "data",
                                                 "blh"}),
                            newNode<NtripClientNode>);
    sputils::RegisterSpType({"sp.ntripserver", "sp.ntripsvr", "sp.ntripserv"},
                            {"connstr", "auth", "mountpoint", "addr", "network", "proxydial", "recvtimeout"},
                            sputils::ListedKeys({"connstr", "proxydial", "network", "recvtimeout", "mountpoint",
                                                 "auth", "addr"}),
                            newNode<NtripServerNode>);
  });
}

}  // namespace ntrip
