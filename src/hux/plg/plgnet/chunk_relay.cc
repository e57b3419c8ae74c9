#include "hux/plg/plgnet/chunk_relay.h"

#include <utility>

#include "hux/goutils/utils/default_workers.h"

namespace plgnet {

bool OutputWanted(const std::shared_ptr<plgbase::InnerEx>& out) {
  return out && out->ReleaseFlag() != 1 && !out->GetInnerPlugId().empty();
}

corekit::Error PostKeyed(const std::any& key, std::function<void()> fn) {
  const auto& workers = utils::DefaultWorkers();
  corekit::Error err = workers->PostTaskFunc(key, fn);
  // A key that the idle clean-up is removing refuses once; the next post
  // makes it anew.
  if (err) err = workers->PostTaskFunc(key, std::move(fn));
  return err;
}

corekit::Error PostOutputChunk(const std::any& key, std::shared_ptr<plgbase::InnerEx> out, corekit::Bytes chunk,
                               std::any sender) {
  return PostKeyed(key, [out = std::move(out), chunk = std::move(chunk), sender = std::move(sender)] {
    out->OutputBufferEx(chunk, sender, {});
  });
}

}  // namespace plgnet
