// "cell.vrsRegion": S2 cells at a level, like "cell.s2", whose request
// point comes from the service region plugin: a cell whose centre lies
// outside its nearest station's coverage gets a point on that station's
// nearest baseline, and the cell containing that point.
//
// Thread-safe: GetCell and GetValue run on many caster threads at once; the
// plugin handle resolves its target under its own short lock.
#pragma once

#include <any>
#include <string>
#include <utility>

#include "corekit/args.h"
#include "corekit/capabilities.h"
#include "corekit/error.h"
#include "corekit/object.h"
#include "hux/goutils/utils/capabilities.h"
#include "hux/plg/plgbase/inner_plug.h"
#include "pkg/vekcomm/contracts.h"

namespace vrsregion {

class S2VrsRegionCellMaker : public corekit::Object,
                             public vekcomm::VrsCellMaker,
                             public utils::IGetValue,
                             public corekit::Closer {
 public:
  S2VrsRegionCellMaker(int lvl, const std::string& plgid);

  vekcomm::CellPoint GetCell(double lat, double lng, double h) override;
  // One argument, a vekcomm::Blh. Code 0: {cell text, Blh of its centre}.
  // Code 1: {text of the cell holding the request point, Blh of that point}
  // when the region plugin gives one. Otherwise nothing, as for any other
  // code or argument; the height is always the one given.
  std::any GetValue(int64_t code, const corekit::Args& args) override;
  // Releases the plugin handle.
  corekit::Error Close() override;

 private:
  plgbase::InnerPlug plg;  // the service region plugin, by id
  const int lvl;
};

// "lvl" (default 4) and "plgid" (default none). Never fails.
std::pair<std::any, corekit::Error> CreateRegionCellMaker(const corekit::Args& args);

}  // namespace vrsregion
