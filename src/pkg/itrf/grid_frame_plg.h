// GridFramePlg: the frame plugins over one grid file (velocity, offset):
// a data-file plugin whose conversion item is the plugin itself, with an
// empty item status. Thread-safe as the data-file plugin is.
#pragma once

#include <any>
#include <string>
#include <utility>

#include "pkg/dem/data_file_plg.h"
#include "pkg/vekcomm/contracts.h"

namespace itrf {

class GridFramePlg : public dem::DataFilePlg, public vekcomm::VrsItrfConverter {
 public:
  std::any GetItrfOffsetItem(double, double, double, const corekit::Args&) override {
    return corekit::ObjectPtr(shared_from_this());
  }
  std::string GetItrfOffsetItemStatus(const std::any&) override { return ""; }

 protected:
  GridFramePlg(int64_t startLevel, Rule rule) : DataFilePlg(startLevel, std::move(rule)) {}
};

}  // namespace itrf
