#include "corekit/bytes.h"
#include "corekit/conn_string.h"
#include "vekbase/plugins/tcpsubpub/node_stores.h"
#include "vekbase/plugins/tcpsubpub/tcp_sessions.h"

namespace tcpsubpub {

void PubTcpServerSession::Start() {
  corekit::ConnString cs;
  cs.Parse(conf.StringByName("connstr", ""));
  if (!bind(ServerNodeStore(), ServerNodeKey(listenNetwork(cs.Scheme), cs.Host))) return;
  auto node = NodeOf<TcpServerNode>(nodeRef());
  if (!node) return;
  std::weak_ptr<TcpSession> weak = weak_from_this();
  subNode(node->Hub(), "evt", [weak](const std::string&, const std::string&, const corekit::Args& args) {
    auto self = std::static_pointer_cast<PubTcpServerSession>(weak.lock());
    if (!self || self->closed() || args.size() < 2) return false;
    if (const auto* code = std::any_cast<int64_t>(&args[0]); code && *code == 33) return false;
    self->notifyPub(args);
    return true;
  });
  applyMaxOnline(*node);
  notifyPub(corekit::MakeArgs(int64_t{2}));
  node->checkStart();
}

int64_t PubTcpServerSession::Pub(const std::string&, int64_t, const corekit::Args& args) {
  if (closed()) return 0;
  if (args.empty()) {
    notifyPub(corekit::MakeArgs(int64_t{21}, corekit::NewError("没有要Pub的数据")));
    return 0;
  }
  auto node = NodeOf<TcpServerNode>(nodeRef());
  if (!node) return 0;
  if (const auto* b = std::any_cast<corekit::Bytes>(&args[0])) return node->PubBuf(0, *b);
  if (const auto* s = std::any_cast<std::string>(&args[0])) return node->PubBuf(0, corekit::Bytes(*s));
  notifyPub(corekit::MakeArgs(int64_t{21}, corekit::NewError("参数不是[]byte类型")));
  return 0;
}

}  // namespace tcpsubpub
