#include "pkg/vrsregion/region_cell_maker.h"

#include <memory>

#include "pkg/s2u/cell_maker.h"
#include "pkg/vekcomm/conf_arg.h"
#include "pkg/vrsregion/request_blh.h"

namespace vrsregion {

S2VrsRegionCellMaker::S2VrsRegionCellMaker(int lvl, const std::string& plgid) : lvl(lvl) {
  plg.ConfigInnerPlugId(plgid);
}

vekcomm::CellPoint S2VrsRegionCellMaker::GetCell(double lat, double lng, double h) {
  return s2u::S2CellPoint(lat, lng, h, lvl);
}

std::any S2VrsRegionCellMaker::GetValue(int64_t code, const corekit::Args& args) {
  const auto* p = args.empty() ? nullptr : std::any_cast<vekcomm::Blh>(&args[0]);
  if (!p) return {};
  const auto [lat, lng, h] = *p;
  if (code == 0) {
    vekcomm::CellPoint c = GetCell(lat, lng, h);
    return corekit::Args{c.cell, vekcomm::Blh{c.lat, c.lng, h}};
  }
  if (code != 1) return {};
  corekit::ObjectPtr target = plg.CheckGetPlug();
  auto* region = dynamic_cast<RequestBlhGetter*>(target.get());
  if (!region) return {};
  auto [req, ok] = region->GetRequestBlh(lat, lng, h);
  if (!ok) return {};
  return corekit::Args{GetCell(req[0], req[1], h).cell, vekcomm::Blh{req[0], req[1], h}};
}

corekit::Error S2VrsRegionCellMaker::Close() {
  plg.Release();
  return {};
}

std::pair<std::any, corekit::Error> CreateRegionCellMaker(const corekit::Args& args) {
  const corekit::StrMap conf = vekcomm::ConfMapOf(args);
  return {corekit::ObjectPtr(
              std::make_shared<S2VrsRegionCellMaker>(s2u::CellLevelOf(conf), conf.StringByName("plgid", ""))),
          {}};
}

}  // namespace vrsregion
