// The process-wide stores of the session layer's nodes: one node per key
// text, closed on a thread of its own after its last session released it.
// Key texts: "addr=%s&proxydial=%s&sendstrconnected=%s" (client nodes) and
// "network=%s&addr=%s" (server nodes), values URL-form escaped so that
// they decode unchanged.
#pragma once

#include <memory>
#include <string>

#include "corekit/conn_ref_storage.h"
#include "vekbase/plugins/tcpsubpub/tcp_client_node.h"
#include "vekbase/plugins/tcpsubpub/tcp_server_node.h"

namespace tcpsubpub {

corekit::ConnectObjectRefStorage& ClientNodeStore();
corekit::ConnectObjectRefStorage& ServerNodeStore();

std::string ClientNodeKey(const std::string& addr, const std::string& proxydial, const std::string& sendstr);
std::string ServerNodeKey(const std::string& network, const std::string& addr);

// The nodes of decoded key texts; a server node without "network" takes
// "tcp4".
std::shared_ptr<TcpClientNode> newTcpClientNode(const std::string& key);
std::shared_ptr<TcpServerNode> newTcpServerNode(const std::string& key);

// The node a reference holds, or null.
template <class Node>
std::shared_ptr<Node> NodeOf(const corekit::ObjectInnerRefPtr& ref) {
  std::any held = ref ? ref->GetObject() : std::any();
  const auto* obj = std::any_cast<corekit::ObjectPtr>(&held);
  return obj ? std::dynamic_pointer_cast<Node>(*obj) : nullptr;
}

}  // namespace tcpsubpub
