// PlgGnssInterposeV2023 ("gnss.interpose.v2023"): one binary height grid
// kept in step with a local file ("local-file") and a download URL ("url"),
// answering value request 1 (latitude, longitude, height) with the height
// interpolated there, or the given height where the grid has no valid
// node. Status pages: 99 settings, 98 messages, 97 message level, 96
// download and reload, 95 reload, 3 calculation at a point, 2 and 1 empty.
//
// Thread-safe: value requests run on the caster threads while the host
// configures and status pages reload; a lookup sees the old grid or the
// new one whole.
#pragma once

#include <any>
#include <mutex>
#include <string>

#include "hux/goutils/gis/grid_interpose_v3.h"
#include "hux/goutils/utils/capabilities.h"
#include "hux/plg/plgbase/plug_create.h"
#include "pkg/dem/data_file_plg.h"

namespace dem {

class PlgGnssInterposeV2023 : public DataFilePlg, public utils::IGetValue {
 public:
  PlgGnssInterposeV2023();
  // Takes a non-empty "url" and "local-file"; reloads at once when the file
  // changed or nothing is loaded. Always succeeds.
  corekit::Error ReloadConf(const wrapper::SuperValue& conf) override;
  // Code 1 with three doubles: the grid value, else the given height.
  std::any GetValue(int64_t code, const corekit::Args& args) override;
  corekit::Error Close() override;

 protected:
  corekit::Error loadFile(const std::string& file) override;
  std::string reloadSuffix() override;
  void ownPage(plgnet::PlgHttpRec& rec, int64_t type) override;

 private:
  void calcuPage(plgnet::PlgHttpRec& rec);

  mutable std::mutex mu;
  std::string md5sumstr;  // guarded by mu
  gis::GisInterposeV3 interpose;
};

inline std::pair<std::any, corekit::Error> CreatePlgGnssInterposeV2023(const corekit::Args& args) {
  return plgbase::CreatePlugWithID<PlgGnssInterposeV2023>(args);
}

}  // namespace dem
