// CasterGWPlg, the plugin "plgs.vrs.caster": an NTRIP caster front end
// without accounts on its own listen address ("addr", ":8001"). Every
// rover is accepted; at its first GGA with a position it gets one node of
// the default traffic-split group ("bypass": the first group with an id),
// whose connection text, filled with the position ("{{blh}}") and the
// sentence ("{{gga}}"), binds the upstream stream relayed to the rover.
// Reloads and closes come from the host's threads.
#pragma once

#include <any>
#include <memory>
#include <string>

#include "corekit/bypass/bypass.h"
#include "pkg/frontbase/front_plugin.h"

namespace vrscaster {

class CasterGWPlg : public frontbase::FrontPlugin {
 public:
  CasterGWPlg();
  ~CasterGWPlg() override;

  std::shared_ptr<frontbase::RoverBase> NewRover(const ntripcaster::ClientPtr& c,
                                                 std::weak_ptr<frontbase::RoverAdapter> adp) override;
  // A node of the default group; none without group or free node.
  bypass::ByPassItemPtr GetDefaultNode() { return bypass.GetByPassNode(""); }
  std::string WhyNoNode() { return bypass.WhyNone(""); }

 private:
  void reloadOwn(const wrapper::SuperValue& conf) override;
  bypass::ByPassMananger& groups() override { return bypass; }
  corekit::Bytes indexPage() const override;
  std::optional<std::any> ownPage(int64_t type, const wrapper::SuperValue& q) override;

  bypass::ByPassMananger bypass;
};

}  // namespace vrscaster
