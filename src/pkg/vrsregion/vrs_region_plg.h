// VrsRegionPlg ("plgs.vrs.region"): the service regions of the upstream
// VRS network, loaded from its HTTP service ("regionListApi" lists the
// regions, "regionDetailApi" with "{{id}}" gives each one's stations and
// baselines); a region's coverage is its station triangles. It answers
// the region of a position (value request 1 with longitude, latitude), the
// request point of a position outside its station's coverage, and the
// GeoJSON of a region. A failed load is retried every 10 s.
//
// Thread-safe: lookups run on the caster threads over a snapshot of the
// region set; loads run one at a time on the keyed task groups and swap a
// new set in whole.
#pragma once

#include <any>
#include <array>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include "corekit/getfrom/getfrom_instance.h"
#include "hux/MyProj/wrapper/plugin_interfaces.h"
#include "hux/goutils/utils/capabilities.h"
#include "hux/plg/plgbase/interfaces.h"
#include "hux/plg/plgbase/leveled_messages.h"
#include "hux/plg/plgbase/plg_base.h"
#include "hux/plg/plgbase/plug_create.h"
#include "pkg/vrsregion/region_set.h"
#include "pkg/vrsregion/request_blh.h"

namespace vrsregion {

class VrsRegionPlg : public plgbase::PlgBase,
                     public wrapper::IReloadConf,
                     public utils::IGetValue,
                     public plgbase::IStatusRequest,
                     public RequestBlhGetter {
 public:
  // Posts a load, waits for it up to 1 s and keeps the 10 s retry entry.
  corekit::Error ReloadConf(const wrapper::SuperValue& conf) override;
  // Code 1 with (longitude, latitude, ...): a corekit::StrMap {"id"}.
  std::any GetValue(int64_t code, const corekit::Args& args) override;
  std::any DoStatusRequestRequest(const corekit::Args& args) override;
  std::pair<std::array<double, 7>, bool> GetRequestBlh(double lat, double lng, double h) override;
  corekit::Error Close() override;

  std::string GetRegionID(double lng, double lat);
  std::pair<std::string, corekit::Error> GetRegionGeoJSON(const std::string& id);
  // Queues a load on the plugin's task group.
  void checkReload();

 private:
  std::shared_ptr<const vrsRegions> regions() const;
  corekit::Error reloadRegionList();
  // REQUIRES: SafeRegionID(id).
  corekit::Error reloadRegionDetail(vrsRegions& set, const std::string& id);
  std::string requestBlhPage(const std::string& blh);

  plgbase::LeveledMessages msgs;
  std::atomic<int8_t> errloadflag{0};
  std::atomic<int64_t> loadsDone{0};
  mutable std::mutex mu;
  std::condition_variable loaded;        // a load ended
  std::string lastmsg;                   // guarded by mu
  std::string regionListApi;             // guarded by mu
  std::string regionDetailApi;           // guarded by mu
  std::shared_ptr<const vrsRegions> lst;  // guarded by mu; none before the first load
  getfrom::GetFromInstance regionDetailGetFrom;
};

inline std::pair<std::any, corekit::Error> CreateVrsRegionPlg(const corekit::Args& args) {
  return plgbase::CreatePlugWithID<VrsRegionPlg>(args);
}

}  // namespace vrsregion
