// MqBinmsgResp: the responder "sp.mqbinmsgresp". Every data message of the
// inner subscriber ("req." keys) is published on the local "DATA" as (0,
// the whole frame); ExecuteAction(code, reply topic, head, body) frames
// head and body and publishes them through the inner publisher ("resp."
// keys) on the reply topic. See mq_binmsg_node.h.
#pragma once

#include <string>

#include "pkg/mqmsg/mq_binmsg_node.h"

namespace mqmsg {

class MqBinmsgResp : public MqBinmsgNode {
 public:
  explicit MqBinmsgResp(const std::string& key);

  // (none, none), ErrSend, the prefix error, or "无效的参数" without a
  // text topic and head. A body other than bytes is sent as none.
  std::pair<std::any, corekit::Error> ExecuteAction(int64_t action, const corekit::Args& args) override;
  // The bytes unframed on the configured topic: the publisher's count.
  int64_t PostData(const corekit::Bytes& data);

 private:
  void onRecv(const corekit::Args& args) override;
};

}  // namespace mqmsg
