/*
 * Passes frames to the blocking write under an atomic flag that refuses an overlapping call at
 * once instead of queueing it.
 */
#include "hux/MyProj/PrjHttpWs/ws_conn_ex.h"

namespace PrjHttpWs {

corekit::Error WsConnEx::SendWsMessage(int payloadType, std::string bytes) {
  uint32_t idle = 0;
  if (!sendingflag.compare_exchange_strong(idle, 1)) return corekit::NewError("发送失败,多线程重入!");
  corekit::Error err = PrjHttpWs::SendWsMessage(conn, payloadType, std::move(bytes));
  sendingflag.store(0);
  return err;
}

}  // namespace PrjHttpWs
