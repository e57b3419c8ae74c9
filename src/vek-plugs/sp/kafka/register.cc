/*
 * Registers a factory that builds a KafkaClient from a node's key under the type name "sp.kafka";
 * the once flag makes repeated or concurrent calls register it a single time.
 */
#include "vek-plugs/sp/kafka/register.h"

#include <memory>
#include <mutex>

#include "vek-plugs/sp/kafka/kafka_client.h"
#include "vek-plugs/sp/sputils/sp_object.h"

namespace kafka {

void Register() {
  static std::once_flag once;
  std::call_once(once, [] {
    sputils::RegisterSpType({"sp.kafka"},
                            {"addr", "connwait", "connrand"},
                            sputils::ListedKeys({"addr", "connrand", "connwait"}), [](const std::string& key) {
      return std::any(corekit::ObjectPtr(std::make_shared<KafkaClient>(key)));
    });
  });
}

}  // namespace kafka
