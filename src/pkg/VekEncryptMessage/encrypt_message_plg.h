// VekEncryptMessagePlg ("plgs.vekencrypt.rtcmmsg"): the key service of
// the encrypted message 11. Requesters send start and stop requests as
// binary request/response messages through the stream object bound by
// "subConf" (a responder, "sp.mqbinmsgresp"): head "uuid", "resptopic",
// "flag" (0 start, else stop) and "aes" (the key text). Every 10 s the
// service encrypts the UTC day of the year (AES-CBC, PKCS #7) once per key
// in use and sends the Base64 text as the payload of one RTCM 3 message 11
// to every requester of that key, on its response topic with the head
// "uuid=<request id>". Configuration: {"subConf": the responder's
// settings, "aesiv": the initialisation vector text (default
// kDefaultAesIV), "msgshowlvl": 2}.
//
// Requests arrive on the bound object's delivery thread; the cycle and
// its frames run on the default keyed task groups under the plugin id.
// Thread-safe.
#pragma once

#include <any>
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <shared_mutex>
#include <string>
#include <string_view>

#include "hux/MyProj/wrapper/plugin_interfaces.h"
#include "hux/MyProj/wrapper/super_value.h"
#include "hux/plg/plgbase/interfaces.h"
#include "hux/plg/plgbase/leveled_messages.h"
#include "hux/plg/plgbase/plg_base.h"
#include "vek-plugs/sp/sputils/sp_base_sub.h"
#include "vek-plugs/sp/sputils/subchannel.h"

namespace VekEncryptMessage {

inline constexpr std::string_view kDefaultAesIV = "0123456789abcdef";

class VekEncryptMessagePlg : public plgbase::PlgBase, public wrapper::IReloadConf, public plgbase::IStatusRequest {
 public:
  corekit::Error ReloadConf(const wrapper::SuperValue& conf) override;
  // "type": 4 the NTRIP client counters, 97/98/99 as every leveled
  // plugin, anything else the index page.
  std::any DoStatusRequestRequest(const corekit::Args& args) override;
  corekit::Error Close() override;

  // One request head (URL-form); the body is not used.
  void onRequest(const std::string& head);
  // The key entries by key text and how many requesters use each.
  std::map<std::string, int32_t> KeyRefs();

 private:
  struct pMsgItem {
    std::string id;      // the key text
    std::string aeskey;  // guarded by the plugin's lk, as aesiv
    std::string aesiv;
    std::atomic<int32_t> ref{0};
  };
  struct reqeustItem {
    std::weak_ptr<VekEncryptMessagePlg> owner;
    std::string id, requestId, respTopic, aes;
    std::shared_ptr<sputils::SpBaseSub> sub;  // the plugin's one subscriber
    bool onRecv(const corekit::Args& args) const;
  };

  bool onSubData(const corekit::Args& args);
  void doOnceVekMsg11();
  void makeVekMsg11(const std::shared_ptr<pMsgItem>& item);

  plgbase::LeveledMessages msgs;
  std::shared_mutex lk;
  // Made by the first configuration and kept across the others, so that
  // registered requesters keep their frames; dropped at Close.
  std::shared_ptr<sputils::Subchannel> ex;                         // guarded by lk
  std::shared_ptr<sputils::SpBaseSub> sub;                         // guarded by lk
  std::string aesiv = std::string(kDefaultAesIV);                  // guarded by lk
  std::map<std::string, std::shared_ptr<reqeustItem>> lstRequest;  // guarded by lk: "<resptopic>-<uuid>"
  std::map<std::string, std::shared_ptr<pMsgItem>> lstPmsg;        // guarded by lk: by key text
};

std::pair<std::any, corekit::Error> CreateVekEncryptMessagePlgFunc(const corekit::Args& args);

}  // namespace VekEncryptMessage
