#include "vekbase/core/vnet/conn_conf.h"
#include "vekbase/plugins/tcpsubpub/node_stores.h"
#include "vekbase/plugins/tcpsubpub/tcp_sessions.h"

namespace tcpsubpub {

void SubTcpClientSession::Start() {
  chooseDelivery();
  vnet::ConnConf cc;
  cc.Parse(conf.StringByName("connstr", ""));
  std::string key =
      ClientNodeKey(cc.Host, conf.StringByName("proxydial", ""), conf.StringByName("sendstrconnected", ""));
  if (!bind(ClientNodeStore(), key)) return;
  auto node = NodeOf<TcpClientNode>(nodeRef());
  if (!node) return;
  std::weak_ptr<TcpSession> weak = weak_from_this();
  subNode(node->Hub(), "evt", [weak](const std::string&, const std::string&, const corekit::Args& args) {
    if (auto self = std::static_pointer_cast<SubTcpClientSession>(weak.lock())) self->notifyPub(args);
    return true;
  });
  subNode(node->Hub(), "buf", [weak](const std::string&, const std::string&, const corekit::Args& args) {
    auto self = std::static_pointer_cast<SubTcpClientSession>(weak.lock());
    if (self && !args.empty()) self->deliver(corekit::MakeArgs(int64_t{3}, args[0]));
    return true;
  });
  node->checkStart();
}

}  // namespace tcpsubpub
