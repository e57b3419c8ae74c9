#include "pkg/mqmsg/mq_binmsg_req.h"

#include "corekit/bytes.h"
#include "pkg/mqmsg/frame.h"

namespace mqmsg {

MqBinmsgReq::MqBinmsgReq(const std::string& key) : MqBinmsgNode(key, "resp.", "req.", "mqreq") {}

std::pair<std::any, corekit::Error> MqBinmsgReq::ExecuteAction(int64_t, const corekit::Args& args) {
  const auto* head = args.empty() ? nullptr : std::any_cast<std::string>(&args[0]);
  if (!head) return {{}, corekit::NewError("无效的参数")};
  return {{}, sendFrame("", *head, {})};
}

void MqBinmsgReq::onRecv(const corekit::Args& args) {
  if (!isData(args)) return;
  const auto* payload = std::any_cast<corekit::Bytes>(&args[1]);
  if (!payload) return;
  // Not a frame: an empty head, published where nobody listens.
  auto [head, body, err] = ExtractMsg(payload->view());
  corekit::StrMap h;
  h.URLFormDecode(head);
  ex.Pub(h.StringByName("uuid", ""), 0, corekit::MakeArgs(sputils::kMsgData, corekit::Bytes(body), head));
}

}  // namespace mqmsg
