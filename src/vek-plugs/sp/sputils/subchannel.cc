#include "vek-plugs/sp/sputils/subchannel.h"

namespace sputils {

int64_t Subchannel::Sub(const std::string& id, const std::string& topic, subpub::SubCallback fn) {
  return hub.SubR(id, topic, std::move(fn));
}

std::pair<int64_t, bool> Subchannel::Unsub(const std::string& id, const std::string& topic) {
  const int64_t left = hub.UnsubR(id, topic);
  return {left, left > 0};
}

int64_t Subchannel::Pub(const std::string& topic, int64_t max, const corekit::Args& args) {
  return hub.Pub(topic, max, args);
}

std::shared_ptr<Subchannel> NewSubchannel() { return std::make_shared<Subchannel>(); }

}  // namespace sputils
