#include "pkg/s2u/cell_maker.h"

#include <gtest/gtest.h>

#include "pkg/s2u/s2_cells.h"

namespace s2u {
namespace {

std::string CellText(const std::any& made, double lat, double lng) {
  auto* maker = dynamic_cast<vekcomm::VrsCellMaker*>(std::any_cast<corekit::ObjectPtr>(made).get());
  return std::any_cast<std::string>(maker->GetCell(lat, lng, 0).cell);
}

TEST(S2CellMaker, LevelFromConfiguration) {
  struct {
    const char* name;
    std::any arg;
    int level;
  } rows[] = {
      {"url-form text", std::string("lvl=10"), 10}, {"map", corekit::StrMap{{"lvl", "0"}}, 0},
      {"empty map", corekit::StrMap{}, 4},          {"not an integer", std::string("lvl=ten"), 4},
      {"other argument", int64_t{10}, 4},           {"beyond 30", std::string("lvl=99"), 30},
      {"below 0", std::string("lvl=-2"), 0},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    auto [made, err] = CreateS2CellMaker({row.arg});
    ASSERT_FALSE(err);
    EXPECT_EQ(CellText(made, 30.5, 114.3), CellIDFromLatLng(30.5, 114.3).parent(row.level).ToString());
  }
}

}  // namespace
}  // namespace s2u
