#include "vek-plugs/sp/mqttv5/register.h"

#include <memory>
#include <mutex>

#include "vek-plugs/sp/mqttv5/mqttv5_client.h"
#include "vek-plugs/sp/sputils/sp_object.h"

namespace mqttv5 {

void Register() {
  static std::once_flag once;
  std::call_once(once, [] {
    sputils::RegisterSpType({"sp.mqttv5client", "sp.mqtt"},
                            {"connstr", "user", "pass", "clientid", "maxmsgbytes", "msgexp", "qos", "connrand"},
                            sputils::ListedKeys({"connstr", "user", "pass", "clientid", "connrand", "maxmsgbytes"}),
                            [](const std::string& key) {
                              return std::any(corekit::ObjectPtr(std::make_shared<MqttV5Client>(key)));
                            });
  });
}

}  // namespace mqttv5
