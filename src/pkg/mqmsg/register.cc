#include "pkg/mqmsg/register.h"

#include <memory>
#include <mutex>

#include "pkg/mqmsg/mq_binmsg_req.h"
#include "pkg/mqmsg/mq_binmsg_resp.h"
#include "vek-plugs/sp/sputils/sp_object.h"

namespace mqmsg {

template <class Node>
static void registerNode(const char* name) {
  sputils::RegisterSpType({name},
                          {"debug", "consumernum", "req.conntype", "resp.conntype"},
                          sputils::FilteredMap({"debug", "consumernum"}, {"req.", "resp."}),
                          [](const std::string& key) {
                            return std::any(corekit::ObjectPtr(std::make_shared<Node>(key)));
                          });
}

void Register() {
  static std::once_flag once;
  std::call_once(once, [] {
    registerNode<MqBinmsgReq>("sp.mqbinmsgreq");
    registerNode<MqBinmsgResp>("sp.mqbinmsgresp");
  });
}

}  // namespace mqmsg
