// VrsITRFVelocityPlg ("gnss.vrs.itrf.velocity"): frame conversion of
// Earth-centred coordinates between CGCS2000 (1), WGS84 (2), ITRF2008 (3)
// and ITRF2014 (4, the pivot) by grids of offsets at each frame's
// reference epoch plus velocities, from one velocity file ("local-file",
// downloaded from "url" when needed). Status pages: 99 the grids, 98
// messages, 97 level, 96 download and reload, 95 reload, 3 conversion test.
//
// Thread-safe: conversions run on the caster threads and read one
// snapshot of the three grids, which a reload replaces whole; reloads run
// one at a time.
#pragma once

#include <any>
#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "corekit/time.h"
#include "hux/goutils/gis/grid_interpose_vlst.h"
#include "hux/goutils/utils/bytes_builder.h"
#include "hux/plg/plgbase/plug_create.h"
#include "pkg/itrf/grid_frame_plg.h"
#include "pkg/itrf/pivot_convert.h"
#include "pkg/itrf/velocity_file.h"
#include "pkg/vekcomm/contracts.h"

namespace itrf {

// The decimal year of a time in its own zone: year + day of year / 365.25.
double EpochOf(const corekit::Time& t);

class VrsITRFVelocityPlg : public GridFramePlg {
 public:
  VrsITRFVelocityPlg();
  corekit::Error ReloadConf(const wrapper::SuperValue& conf) override;
  // At the time of a corekit::Time first extra argument, else now.
  vekcomm::ItrfOffsetResult ItrfOffset(const std::any& item, double x, double y, double z, uint8_t src, uint8_t dst,
                                       const corekit::Args& extra) override;
  // The input unchanged for equal codes, else ItrfOffset now.
  std::pair<bool, Xyz> OffsetItrfXyz(uint8_t src, uint8_t dst, double x, double y, double z);
  std::optional<Xyz> InnerOffsetItrfXyz(uint8_t src, uint8_t dst, const corekit::Time& t, const Xyz& xyz,
                                        utils::BytesBuilder* trace);

 protected:
  corekit::Error loadFile(const std::string& file) override;
  // "$TMPDIR/<id>-<yymmddhhmiss>.itrf".
  std::string defaultLocalFile() override;
  void ownPage(plgnet::PlgHttpRec& rec, int64_t type) override;

 private:
  struct Grids {
    VelocityFrames frames;
  };
  std::shared_ptr<const Grids> grids() const;
  void convPage(plgnet::PlgHttpRec& rec);

  mutable std::mutex mu;
  std::string md5sumstr;                // guarded by mu
  std::shared_ptr<const Grids> loaded;  // guarded by mu; none before the first load
};

inline std::pair<std::any, corekit::Error> CreateVrsITRFVelocityPlgFunc(const corekit::Args& args) {
  return plgbase::CreatePlugWithID<VrsITRFVelocityPlg>(args);
}

}  // namespace itrf
