#include "vekbase/plugins/tcpsubpub/tcp_sessions.h"

namespace tcpsubpub {

namespace {

template <class Session>
std::pair<std::any, corekit::Error> createSession(const corekit::Args& args) {
  auto [a, err] = ParseSessionArgs(args);
  if (err) return {std::any(), err};
  corekit::ObjectPtr s = std::make_shared<Session>(std::move(a.sessionid), std::move(a.conf), std::move(a.notify));
  return {std::any(s), {}};
}

}  // namespace

std::pair<std::any, corekit::Error> CreatePubTcpServerSession(const corekit::Args& args) {
  return createSession<PubTcpServerSession>(args);
}

std::pair<std::any, corekit::Error> CreateSupTcpClientSession(const corekit::Args& args) {
  return createSession<SubTcpClientSession>(args);
}

std::pair<std::any, corekit::Error> CreateSupTcpServerSession(const corekit::Args& args) {
  return createSession<SubTcpServerSession>(args);
}

}  // namespace tcpsubpub
