#include "vekbase/plugins/tcpsubpub/node_stores.h"

#include "corekit/strmap.h"

namespace tcpsubpub {

std::shared_ptr<TcpClientNode> newTcpClientNode(const std::string& key) {
  corekit::StrMap m;
  m.URLFormDecode(key);
  return std::make_shared<TcpClientNode>(m.StringByName("addr", ""), m.StringByName("proxydial", ""),
                                         m.StringByName("sendstrconnected", ""));
}

std::shared_ptr<TcpServerNode> newTcpServerNode(const std::string& key) {
  corekit::StrMap m;
  m.URLFormDecode(key);
  return std::make_shared<TcpServerNode>(m.StringByName("network", "tcp4"), m.StringByName("addr", ""));
}

corekit::ConnectObjectRefStorage& ClientNodeStore() {
  static corekit::ConnectObjectRefStorage store(
      [](const std::string& key) { return std::any(corekit::ObjectPtr(newTcpClientNode(key))); });
  return store;
}

corekit::ConnectObjectRefStorage& ServerNodeStore() {
  static corekit::ConnectObjectRefStorage store(
      [](const std::string& key) { return std::any(corekit::ObjectPtr(newTcpServerNode(key))); });
  return store;
}

}  // namespace tcpsubpub
