// VrsITRFOffsetPlg ("gnss.vrs.itrf.offset"): frame conversion between
// CGCS2000 (1), WGS84 (2), ITRF2008 (3) and ITRF2014 (4, the pivot; any
// other code has zero offsets) by static offsets at grid nodes keyed by
// their position text, from an offset file ("local-file", downloaded from
// "url"). A loaded file must cover at least one cell of the service
// outline ("coverage-outline", "x y" pairs) unless "skip-check-valid" is 1.
//
// Thread-safe: conversions read one snapshot of the steps and nodes, which
// a load replaces whole; reloads run one at a time.
#pragma once

#include <any>
#include <memory>
#include <mutex>
#include <string>

#include "corekit/time.h"
#include "hux/goutils/gis/polygon.h"
#include "hux/plg/plgbase/plug_create.h"
#include "pkg/itrf/grid_frame_plg.h"
#include "pkg/itrf/offset_file.h"
#include "pkg/vekcomm/contracts.h"

namespace itrf {

class VrsITRFOffsetPlg : public GridFramePlg {
 public:
  VrsITRFOffsetPlg();
  corekit::Error ReloadConf(const wrapper::SuperValue& conf) override;
  vekcomm::ItrfOffsetResult ItrfOffset(const std::any& item, double x, double y, double z, uint8_t src, uint8_t dst,
                                       const corekit::Args& extra) override;
  // Fails without nodes; the input unchanged for equal codes.
  std::pair<bool, Xyz> OffsetItrfXyz(uint8_t src, uint8_t dst, double x, double y, double z);

 protected:
  // Done also when the coverage check kept the nodes in use.
  corekit::Error loadFile(const std::string& file) override;
  void ownPage(plgnet::PlgHttpRec& rec, int64_t type) override;

 private:
  std::shared_ptr<const OffsetNodes> nodes() const;
  void convPage(plgnet::PlgHttpRec& rec);

  mutable std::mutex mu;
  corekit::Time reload_valid_t;             // guarded by mu
  std::string last_check_valid;             // guarded by mu
  std::string md5sumstr;                    // guarded by mu
  bool skipchk = false;                     // guarded by mu
  std::string outlineText;                  // guarded by mu
  gis::Polygon outline;                     // guarded by mu
  std::shared_ptr<const OffsetNodes> lst;  // guarded by mu; none before the first load
};

inline std::pair<std::any, corekit::Error> CreateVrsITRFOffsetPlgFunc(const corekit::Args& args) {
  return plgbase::CreatePlugWithID<VrsITRFOffsetPlg>(args);
}

}  // namespace itrf
