/*
 * Checks the naming of grid cells at two levels: the free function with an explicit size, and the
 * maker built by CreateVekCellMaker from configuration arguments and used through VrsCellMaker.
 */
#include "pkg/vekcomm/vek_cell_maker.h"

#include <gtest/gtest.h>

#include "corekit/capabilities.h"
#include "corekit/format.h"

namespace vekcomm {
namespace {

TEST(VekCellMaker, CellNamesItsGridPointLongitudeFirst) {
  struct {
    double lat, lng, km;
    const char* id;
  } rows[] = {
      {30.42, 114.47, 4, "114.4583,30.4225"},
      {-33.9, 151.2, 4, "151.2111,-33.8983"},
      {0, 0, 4, "0.0000,0.0000"},
      {-0.00001, -0.00001, 4, "0.0000,0.0000"},
      {51.4779, -0.07, 4, "-0.0575,51.4925"},
      {-0.31, -70.5, 4, "-70.4842,-0.2867"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.id);
    // Longitude goes first here, while the rows and GetCell put latitude first; both are doubles,
    // so a swap would still compile.
    auto [id, lng, lat] = CalcuGridIdAndPosiV1(row.lng, row.lat, row.km);
    EXPECT_EQ(id, row.id);
    // The returned numbers must print as the identifier does, which also catches a negative zero:
    // it would print as "-0.0000".
    EXPECT_EQ(corekit::Sprintf("%.4f,%.4f", lng, lat), row.id);
  }
}

TEST(VekCellMaker, NearbyPositionsShareTheCell) {
  auto [made, err] = CreateVekCellMaker({std::string("km=4")});
  ASSERT_FALSE(err);
  auto* maker = dynamic_cast<VrsCellMaker*>(corekit::ObjectOf(made));
  ASSERT_TRUE(maker);
  CellPoint a = maker->GetCell(30.42, 114.47, 20);
  CellPoint b = maker->GetCell(30.42 + 0.00009, 114.47, 25);  // 10 m north
  EXPECT_TRUE(SameCell(a.cell, b.cell));
  EXPECT_EQ(a.h, 20) << "the height as given";
  EXPECT_EQ(b.h, 25);
  EXPECT_EQ(a.lat, 30.4225);
  EXPECT_EQ(a.lng, 114.4583);
  // 0.04 degrees of latitude is about 4.4 km, more than one 4 km cell.
  EXPECT_FALSE(SameCell(a.cell, maker->GetCell(30.46, 114.47, 0).cell));
}

TEST(VekCellMaker, SizeFromConfiguration) {
  struct {
    std::any arg;
    const char* id;
  } rows[] = {
      {std::string("km=abc"), "114.4583,30.4225"},
      {std::string("km=-1"), "114.4583,30.4225"},
      {int64_t{9}, "114.4583,30.4225"},
      {corekit::StrMap{{"km", "1"}}, "114.4739,30.4178"},  // 32" latitude steps
  };
  // The first three arguments give no usable size and so must name the same cell as km=4.
  for (const auto& row : rows) {
    SCOPED_TRACE(row.id);
    auto [made, err] = CreateVekCellMaker({row.arg});
    ASSERT_FALSE(err);
    auto* maker = dynamic_cast<VrsCellMaker*>(corekit::ObjectOf(made));
    EXPECT_EQ(std::any_cast<std::string>(maker->GetCell(30.42, 114.47, 0).cell), row.id);
  }
}

}  // namespace
}  // namespace vekcomm
