#include "vekbase/plugins/tcpsubpub/register.h"

#include <mutex>

#include "corekit/factory/factory.h"
#include "vekbase/plugins/tcpsubpub/tcp_sessions.h"

namespace tcpsubpub {

void Register() {
  static std::once_flag once;
  std::call_once(once, [] {
    factory::RegisterCreateFunc("pub.tcpserver", CreatePubTcpServerSession);
    factory::RegisterCreateFunc("sub.tcpclient", CreateSupTcpClientSession);
    factory::RegisterCreateFunc("sub.tcpserver", CreateSupTcpServerSession);
  });
}

}  // namespace tcpsubpub
