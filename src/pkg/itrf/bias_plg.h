// VrsITRFBiasPlg ("plgs.itrf.corstype.bias"): conversion of Earth-centred
// coordinates between (network type, frame) pairs: the source network's
// bias is removed, the inner converter ("default-itrf-offset", a plugin
// offering ConvertXyz) changes the frame, and the destination network's
// bias is added. "vek" and "" name the service's own network, which has
// no bias. Bias grids come from the sources of "list" ({"srctype",
// "local-file", "url", "head"}), loaded when the list changes and again
// on the cron schedule "reload-cron-exp".
//
// Thread-safe: conversions read one snapshot of the types; every reload,
// scheduled or not, builds new types and swaps the whole list in.
#pragma once

#include <any>
#include <array>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "corekit/time.h"
#include "hux/MyProj/wrapper/plugin_interfaces.h"
#include "hux/MyProj/wrapper/super_value.h"
#include "hux/goutils/utils/bytes_builder.h"
#include "hux/goutils/utils/cron.h"
#include "hux/plg/plgbase/inner_ex.h"
#include "hux/plg/plgbase/plg_base.h"
#include "hux/plg/plgbase/plug_create.h"
#include "hux/plg/plgnet/plg_http_rec.h"
#include "pkg/dem/level_log.h"
#include "pkg/itrf/bias_file.h"
#include "pkg/vekcomm/contracts.h"

namespace itrf {

// The item of GetItrfOffsetItem: the two network types and the position.
struct BiasOpSession {
  std::string srctype;
  std::string dsttype;
  double b0 = 0;
  double l0 = 0;
  double h0 = 0;
};

using BiasTypes = std::map<std::string, std::shared_ptr<const BiasType>>;

class VrsITRFBiasPlg : public plgbase::PlgBase,
                       public wrapper::IReloadConf,
                       public vekcomm::VrsItrfConverter,
                       public vekcomm::VrsItrfConverterEx,
                       public plgnet::IHttpStatus {
 public:
  // Options "srcType", "dstType" (missing: "vek"), "srcItrf", "dstItrf".
  std::pair<std::array<double, 3>, bool> ConvertXyz(const std::array<double, 3>& xyz,
                                                    const corekit::StrMap& options) override;
  // With two extra arguments a BiasOpSession of the texts among them.
  std::any GetItrfOffsetItem(double lat, double lng, double h, const corekit::Args& extra) override;
  std::string GetItrfOffsetItemStatus(const std::any& item) override;
  // The types from a BiasOpSession item, else from the first two extra
  // texts; a third extra utils::BytesBuilder* receives the detail.
  vekcomm::ItrfOffsetResult ItrfOffset(const std::any& item, double x, double y, double z, uint8_t src, uint8_t dst,
                                       const corekit::Args& extra) override;
  corekit::Error ReloadConf(const wrapper::SuperValue& conf) override;
  corekit::Error Close() override;
  plgnet::HttpResult OnHttpStatus(plgnet::PlgHttpRec& rec) override;

  // Mode 1 loads every source into new types, mode 0 (the schedule) only
  // the sources whose download changed.
  void ReloadList(int64_t mode);

 private:
  std::shared_ptr<const BiasTypes> types() const;
  // true when the source filled its type in next.
  bool InnerReloadItem(BiasTypes& next, const BiasTypes& live, const wrapper::SuperValue& source, int64_t mode);
  std::optional<Xyz> defaultItrfOffset(uint8_t src, uint8_t dst, const Xyz& xyz);
  std::optional<Xyz> convert(const std::string& srctype, const std::string& dsttype, uint8_t src, uint8_t dst,
                             const Xyz& xyz, utils::BytesBuilder* detail);
  void convPage(plgnet::PlgHttpRec& rec, bool details);

  std::mutex reloadMu;  // one list reload at a time
  mutable std::mutex mu;
  std::shared_ptr<plgbase::InnerEx> defItrfOffset = plgbase::NewInnerEx();
  corekit::Time reload_valid_t;                // guarded by mu
  std::string last_reload_msg;                 // guarded by mu
  std::shared_ptr<utils::Cron> cron;           // guarded by mu
  std::shared_ptr<utils::CronSchedule> sch;    // guarded by mu
  std::string cronExp;                         // guarded by mu
  std::string srclstConf;                      // guarded by mu; the text of "list", "" without one
  std::shared_ptr<const BiasTypes> typelst = std::make_shared<BiasTypes>();  // guarded by mu
  dem::LevelLog msgs{0};
};

inline std::pair<std::any, corekit::Error> CreateVrsITRFBiasPlgFunc(const corekit::Args& args) {
  return plgbase::CreatePlugWithID<VrsITRFBiasPlg>(args);
}

}  // namespace itrf
