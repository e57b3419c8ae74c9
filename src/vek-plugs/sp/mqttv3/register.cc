/*
 * Registers one MqttV3Client factory under two type names, once per process however often it is
 * called.
 */
#include "vek-plugs/sp/mqttv3/register.h"

#include <memory>
#include <mutex>

#include "vek-plugs/sp/mqttv3/mqttv3_client.h"
#include "vek-plugs/sp/sputils/sp_object.h"

namespace mqttv3 {

void Register() {
  static std::once_flag once;
  std::call_once(once, [] {
    // "qos" and "retained" are in the first list but not in ListedKeys: ConvertArgs reads them as
    // options of a publish, not the constructor as settings of the node.
    sputils::RegisterSpType({"sp.mqttv3client", "sp.mqttv3"},
                            {"connstr", "user", "pass", "clientid", "maxmsgbytes", "keepalive", "qos", "retained",
                             "connrand"},
                            sputils::ListedKeys({"connstr", "user", "pass", "clientid", "connrand", "keepalive", "maxmsgbytes"}),
                            [](const std::string& key) {
                              return std::any(corekit::ObjectPtr(std::make_shared<MqttV3Client>(key)));
                            });
  });
}

}  // namespace mqttv3
