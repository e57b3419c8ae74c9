// The settings an NTRIP front end's reload fixes for its sessions: cell
// maker, GGA decoder, frame, trace and status templates, 1033 overrides
// and encode types. Loaded whole by each reload and never changed once
// published.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>

#include "corekit/strmap.h"
#include "corekit/time.h"
#include "hux/MyProj/wrapper/super_value.h"
#include "hux/goutils/gnss/encode_vars.h"
#include "hux/goutils/gnss/station_1033.h"
#include "pkg/vekcomm/contracts.h"

namespace frontbase {

struct FrontSettings {
  std::shared_ptr<vekcomm::VrsCellMaker> cellMaker;  // none: positions are their own cells
  double gridMaxDisM = 4000;
  // The least time between two changes of a rover's upstream: a rover
  // whose positions jump would otherwise have its upstream dialed again at
  // every GGA.
  corekit::Duration upstreamSwitchInterval = 5 * corekit::Second;
  std::string ggaMakerConfig = "type=nmea";
  uint8_t pubItrf = 0;
  std::string traceLoginTempl, traceLogoutTempl, traceNmeaTempl, statusTempl;
  corekit::StrMap msg1033;
  // Encode options by id, with the text each was parsed from.
  std::map<std::string, std::pair<std::string, std::shared_ptr<const gnss::EncodeVars>>> enctypeList;

  // The options of that id; none when no options have it.
  std::shared_ptr<const gnss::EncodeVars> EncType(const std::string& id) const;
  // The 1033 overrides applied; false when there are none.
  bool EncodeMsg1033(gnss::Gnss1033Rec& rec) const;
};

// Fills s from conf: unchanged encode option texts keep their objects
// from old, and ids or 1033 members no longer configured stay; warn gets
// the cell maker's warnings (level 2).
void LoadFrontSettings(FrontSettings& s, const wrapper::SuperValue& conf, const FrontSettings& old,
                       const std::function<void(const std::string&)>& warn);

}  // namespace frontbase
