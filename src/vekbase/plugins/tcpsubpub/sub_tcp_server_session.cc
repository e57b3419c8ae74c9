#include "vekbase/core/vnet/conn_conf.h"
#include "vekbase/plugins/tcpsubpub/node_stores.h"
#include "vekbase/plugins/tcpsubpub/tcp_sessions.h"

namespace tcpsubpub {

void SubTcpServerSession::Start() {
  chooseDelivery();
  vnet::ConnConf cc;
  cc.Parse(conf.StringByName("connstr", ""));
  if (!bind(ServerNodeStore(), ServerNodeKey(listenNetwork(cc.Scheme), cc.Host))) return;
  auto node = NodeOf<TcpServerNode>(nodeRef());
  if (!node) return;
  applyMaxOnline(*node);
  std::weak_ptr<TcpSession> weak = weak_from_this();
  subNode(node->Hub(), "evt", [weak](const std::string&, const std::string&, const corekit::Args& args) {
    if (!args.empty()) {
      if (const auto* code = std::any_cast<int64_t>(&args[0]); code && *code == 32) return false;
    }
    if (auto self = std::static_pointer_cast<SubTcpServerSession>(weak.lock())) self->deliver(args);
    return true;
  });
  node->checkStart();
}

}  // namespace tcpsubpub
