#include "vekbase/plugins/tcpsubpub/node_stores.h"

#include "corekit/immortal.h"
#include "corekit/strmap.h"
#include "corekit/url_form.h"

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

// Never destroyed: a store closes its nodes on threads of their own, which
// may still run while the process exits.
corekit::ConnectObjectRefStorage& ClientNodeStore() {
  static auto& store = corekit::Immortal<corekit::ConnectObjectRefStorage>(
      [](const std::string& key) { return std::any(corekit::ObjectPtr(newTcpClientNode(key))); });
  return store;
}

corekit::ConnectObjectRefStorage& ServerNodeStore() {
  static auto& store = corekit::Immortal<corekit::ConnectObjectRefStorage>(
      [](const std::string& key) { return std::any(corekit::ObjectPtr(newTcpServerNode(key))); });
  return store;
}

std::string ClientNodeKey(const std::string& addr, const std::string& proxydial, const std::string& sendstr) {
  return "addr=" + corekit::QueryEscape(addr) + "&proxydial=" + corekit::QueryEscape(proxydial) +
         "&sendstrconnected=" + corekit::QueryEscape(sendstr);
}

std::string ServerNodeKey(const std::string& network, const std::string& addr) {
  return "network=" + corekit::QueryEscape(network) + "&addr=" + corekit::QueryEscape(addr);
}

}  // namespace tcpsubpub
