#include "pkg/vekcomm/local_kickout.h"

#include <memory>
#include <mutex>

#include "corekit/immortal.h"

namespace vekcomm {
namespace {

using Cutter = std::function<bool(const std::string&, const std::string&)>;

struct Holder {
  std::mutex mu;
  std::shared_ptr<const Cutter> cut;  // guarded by mu
};

Holder& holder() {
  static Holder& h = corekit::Immortal<Holder>();
  return h;
}

}  // namespace

void SetLocalKickOut(Cutter cut) {
  auto next = std::make_shared<const Cutter>(std::move(cut));
  std::lock_guard l(holder().mu);
  holder().cut = std::move(next);
}

bool LocalKickOut(const std::string& sid, const std::string& user) {
  std::shared_ptr<const Cutter> cut;
  {
    std::lock_guard l(holder().mu);
    cut = holder().cut;
  }
  // Called outside the lock: the cutter takes the rovers' own locks.
  return cut && *cut && (*cut)(sid, user);
}

}  // namespace vekcomm
