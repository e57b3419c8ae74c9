// PlgS2Interpose ("plgs.s2interpose"): values at known positions (a text
// table from "localFile" or "url"), answered for a rover position by value
// request 1 (latitude, longitude, fallback) from the four nearest rows in
// the S2 neighbour block at "lvl", weighted by inverse distance. Its own
// pages: 3 calculation at a point, 2 and 1 empty, else the index.
//
// Thread-safe: value requests take a snapshot of the table; a reload reads
// the whole source into a new table and swaps it in.
#pragma once

#include <any>
#include <memory>
#include <mutex>

#include "hux/goutils/utils/capabilities.h"
#include "hux/plg/plgbase/plug_create.h"
#include "pkg/dem/s2_table_plg.h"
#include "pkg/s2u/interpose.h"

namespace dem {

class PlgS2Interpose : public S2TablePlg, public utils::IGetValue {
 public:
  // Code 1 with three doubles: the value at the value index (all values as
  // a std::vector<double> for -1), the fallback where no row is near, and
  // nothing before the first load.
  std::any GetValue(int64_t code, const corekit::Args& args) override;

 protected:
  std::pair<RowsRead, corekit::Error> loadTables(std::istream& in, const std::string& name, const Settings& s) override;
  void ownPage(plgnet::PlgHttpRec& rec, int64_t type) override;

 private:
  std::shared_ptr<const s2u::S2Interpose> table() const;
  void calcuPage(plgnet::PlgHttpRec& rec);

  mutable std::mutex tableMu;
  std::shared_ptr<const s2u::S2Interpose> interpose;  // guarded by tableMu; none before the first load
};

inline std::pair<std::any, corekit::Error> CreatePlgS2Interpose(const corekit::Args& args) {
  return plgbase::CreatePlugWithID<PlgS2Interpose>(args);
}

}  // namespace dem
