#include "hux/MyProj/PrjHttpWs/ws_stream.h"

#include "hux/MyProj/PrjHttpWs/ws_stream_impl.h"

namespace PrjHttpWs {

const corekit::Error& ErrNotConnected() {
  static const corekit::Error& err = corekit::NewProcessError("尚未建立连接");
  return err;
}

namespace internal {

corekit::Error ErrorOf(const boost::system::error_code& ec) { return corekit::NewError(ec.message()); }

const corekit::Error& ErrQueueFull() {
  static const corekit::Error& err = corekit::NewProcessError("websocket: send queue full");
  return err;
}

template class WsStreamImpl<PlainWs>;
template class WsStreamImpl<TlsWs>;

}  // namespace internal
}  // namespace PrjHttpWs
