// PlgS2ItrfOffset ("plgs.s2itrf.offset"): frame conversion of Earth-
// centred coordinates by offsets that vary with position, one S2 table per
// frame code; code 0 (ITRF2014 in the front ends' map) is the pivot. Each
// conversion interpolates the offset from the nearest table point in each
// quarter of the compass around the position at "lvl". It is also the
// inner converter of the network bias plugin. Its own pages: 4 conversion
// test, 10 to 19 the neighbourhood of a position, 2 and 1, else the index.
//
// Thread-safe: conversions take a snapshot of the tables; a reload reads
// the whole source, then swaps in the tables of the codes it held.
#pragma once

#include <any>
#include <array>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "corekit/byte_builder.h"
#include "hux/plg/plgbase/plug_create.h"
#include "pkg/dem/s2_table_plg.h"
#include "pkg/itrf/pivot_convert.h"
#include "pkg/itrf/s2_offset_table.h"
#include "pkg/vekcomm/contracts.h"

namespace itrf {

class PlgS2ItrfOffset : public dem::S2TablePlg, public vekcomm::VrsItrfConverter, public vekcomm::VrsItrfConverterEx {
 public:
  // Options "srcItrf" and "dstItrf"; equal codes return the input.
  std::pair<std::array<double, 3>, bool> ConvertXyz(const std::array<double, 3>& xyz,
                                                    const corekit::StrMap& options) override;
  // The item is the position itself (a vekcomm::Blh).
  std::any GetItrfOffsetItem(double lat, double lng, double h, const corekit::Args& extra) override;
  // The neighbourhood listing of the item's position in the lowest loaded
  // code's table.
  std::string GetItrfOffsetItemStatus(const std::any& item) override;
  // A corekit::BytesBuilder* first extra argument receives the detail.
  vekcomm::ItrfOffsetResult ItrfOffset(const std::any& item, double x, double y, double z, uint8_t src, uint8_t dst,
                                       const corekit::Args& extra) override;
  std::optional<Xyz> InnerOffsetItrfXyz(uint8_t src, uint8_t dst, double lng, double lat, const Xyz& xyz,
                                        corekit::BytesBuilder* detail);

 protected:
  std::pair<dem::RowsRead, corekit::Error> loadTables(std::istream& in, const std::string& name,
                                                      const Settings& s) override;
  void ownPage(plgnet::PlgHttpRec& rec, int64_t type) override;

 private:
  std::shared_ptr<const S2OffsetTables> tables() const;
  std::string neighbourhood(double lat, double lng, const s2u::S2Interpose* table) const;
  void convPage(plgnet::PlgHttpRec& rec);
  void detailPage(plgnet::PlgHttpRec& rec);

  mutable std::mutex tableMu;
  std::shared_ptr<const S2OffsetTables> interposeList;  // guarded by tableMu; none before the first load
};

inline std::pair<std::any, corekit::Error> CreatePlgS2InterposeFunc(const corekit::Args& args) {
  return plgbase::CreatePlugWithID<PlgS2ItrfOffset>(args);
}

}  // namespace itrf
