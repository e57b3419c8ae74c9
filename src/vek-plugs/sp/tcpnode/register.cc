/*
 * Enters the TCP client and server nodes in the sputils type registry, two names to a type, with
 * the setting keys and a factory that builds a node from its key text.
 */
#include "vek-plugs/sp/tcpnode/register.h"

#include <memory>
#include <mutex>

#include "vek-plugs/sp/sputils/sp_object.h"
#include "vek-plugs/sp/tcpnode/tcp_client_node.h"
#include "vek-plugs/sp/tcpnode/tcp_server_node.h"

namespace tcpnode {

void Register() {
  static std::once_flag once;
  // A thread that arrives while the first call is still registering waits here, so it does not go
  // on with half the types in place.
  std::call_once(once, [] {
    sputils::RegisterSpType({"sp.tcpclient", "sp.tcpclt"},
                            {"addr", "proxydial", "network", "recvtimeout", "reconnectMinInterval", "connrand"},
                            sputils::ListedKeys({"addr", "proxydial", "network", "recvtimeout", "connrand",
                                                 "reconnectMinInterval"}),
                            [](const std::string& key) {
                              // The any holds an ObjectPtr, not a shared_ptr of the node type:
                              // any_cast matches the exact type.
                              return std::any(corekit::ObjectPtr(std::make_shared<TcpClientNode>(key)));
                            });
    sputils::RegisterSpType({"sp.tcpserver", "sp.tcpsvr"},
                            {"addr", "network", "maxonline", "copybuf"},
                            sputils::ListedKeys({"addr", "network", "copybuf", "maxonline"}),
                            [](const std::string& key) {
                              return std::any(corekit::ObjectPtr(std::make_shared<TcpServerNode>(key)));
                            });
  });
}

}  // namespace tcpnode
