// "cell.vek": cells of a metric grid, named "lng,lat" of their grid point.
// Read-only after creation: safe for any number of connections at once.
#pragma once

#include <string>
#include <tuple>

#include "corekit/args.h"
#include "corekit/error.h"
#include "corekit/object.h"
#include "pkg/vekcomm/contracts.h"

namespace vekcomm {

class VekCellMaker : public corekit::Object, public VrsCellMaker {
 public:
  explicit VekCellMaker(double km) : km(km) {}
  // The grid point rounded to 4 decimals; the height as given.
  CellPoint GetCell(double lat, double lng, double h) override;

 private:
  double km;  // cell size
};

// (identifier "%.4f,%.4f" longitude first, longitude, latitude) of the grid
// point of a position, both rounded to 4 decimals.
std::tuple<std::string, double, double> CalcuGridIdAndPosiV1(double lng, double lat, double km);

// The creation function of "cell.vek": "km" (default 4; an unreadable,
// non-positive or non-finite value gives 4). Never fails.
std::pair<std::any, corekit::Error> CreateVekCellMaker(const corekit::Args& args);

}  // namespace vekcomm
