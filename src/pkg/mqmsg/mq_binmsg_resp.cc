#include "pkg/mqmsg/mq_binmsg_resp.h"

#include "corekit/bytes.h"

namespace mqmsg {

MqBinmsgResp::MqBinmsgResp(const std::string& key) : MqBinmsgNode(key, "req.", "resp.", "mqbinmsgresp") {}

std::pair<std::any, corekit::Error> MqBinmsgResp::ExecuteAction(int64_t, const corekit::Args& args) {
  const auto* topic = args.size() < 2 ? nullptr : std::any_cast<std::string>(&args[0]);
  const auto* head = args.size() < 2 ? nullptr : std::any_cast<std::string>(&args[1]);
  if (!topic || !head) return {{}, corekit::NewError("无效的参数")};
  std::string_view body;
  if (args.size() > 2) {
    if (const auto* b = std::any_cast<corekit::Bytes>(&args[2])) body = b->view();
  }
  return {{}, sendFrame(*topic, *head, body)};
}

int64_t MqBinmsgResp::PostData(const corekit::Bytes& data) { return pub->Pub("", 0, corekit::MakeArgs(data)); }

void MqBinmsgResp::onRecv(const corekit::Args& args) {
  if (!isData(args)) return;
  ex.Pub(sputils::kTopicData, 0, corekit::MakeArgs(sputils::kMsgData, args[1]));
}

}  // namespace mqmsg
