#include "pkg/vekvrs/register.h"

#include <memory>
#include <mutex>

#include "pkg/vekvrs/vrs_client.h"
#include "vek-plugs/sp/sputils/sp_object.h"

namespace vekvrs {

void Register() {
  static std::once_flag once;
  std::call_once(once, [] {
    // Subscribers whose client settings agree share one client, whatever
    // their topic or conntype.
    sputils::RegisterSpType({"sp.vekvrs"},
                            {"startvrsid", "exinfo", "debug", "req.conntype", "resp.conntype"},
                            sputils::FilteredMap({"startvrsid", "exinfo", "debug"}, {"req.", "resp."}),
                            [](const std::string& key) {
                              return std::any(corekit::ObjectPtr(std::make_shared<VekVrsReqCli>(key)));
                            });
  });
}

}  // namespace vekvrs
