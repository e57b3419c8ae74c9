// MqBinmsgReq: the requester "sp.mqbinmsgreq". ExecuteAction(code, head)
// frames the head (no body) and publishes it through the inner publisher
// ("req." keys) on its configured topic; each framed reply arriving at the
// inner subscriber ("resp." keys) is published on the local channel named
// by its head's "uuid" as (0, body bytes, head text). It keeps no table of
// requests: waiting and time-outs are the asker's. See mq_binmsg_node.h.
#pragma once

#include <string>

#include "pkg/mqmsg/mq_binmsg_node.h"

namespace mqmsg {

class MqBinmsgReq : public MqBinmsgNode {
 public:
  explicit MqBinmsgReq(const std::string& key);

  // (none, none), ErrSend, the prefix error, or "无效的参数" without a
  // text head.
  std::pair<std::any, corekit::Error> ExecuteAction(int64_t action, const corekit::Args& args) override;

 private:
  void onRecv(const corekit::Args& args) override;
};

}  // namespace mqmsg
