// "cell.s2": a rover's cell is the S2 cell containing it at a configured
// level, named by its text form ("3/0123"), with the cell's centre as the
// reference point. Read-only after creation.
#pragma once

#include <any>
#include <utility>

#include "corekit/args.h"
#include "corekit/error.h"
#include "corekit/object.h"
#include "corekit/strmap.h"
#include "pkg/vekcomm/contracts.h"

namespace s2u {

// The cell at level of a position, as a cell of the contracts: its text and
// centre, with the height as given.
vekcomm::CellPoint S2CellPoint(double lat, double lng, double h, int level);

// "lvl" of a cell maker's configuration: default 4; outside 0 to 30 the
// nearest of them.
int CellLevelOf(const corekit::StrMap& conf);

class S2CellMaker : public corekit::Object, public vekcomm::VrsCellMaker {
 public:
  explicit S2CellMaker(int lvl) : lvl(lvl) {}
  vekcomm::CellPoint GetCell(double lat, double lng, double h) override { return S2CellPoint(lat, lng, h, lvl); }

 private:
  int lvl;
};

// Never fails.
std::pair<std::any, corekit::Error> CreateS2CellMaker(const corekit::Args& args);

}  // namespace s2u
