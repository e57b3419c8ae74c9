#include "pkg/vrsregion/region_cell_maker.h"

#include <gtest/gtest.h>

#include <mutex>

#include "corekit/factory/factory.h"
#include "hux/plg/plgbase/plg_testing.h"
#include "pkg/s2u/s2_cells.h"
#include "pkg/vekcomm/factories.h"
#include "pkg/vrsregion/register.h"
#include "pkg/vrsregion/request_blh.h"

namespace vrsregion {
namespace {

// Stands in for the service region plugin: north of 31° every point lies
// outside the coverage and is moved half a degree north; it notes what it
// was asked.
struct StandInRegion : corekit::Object, RequestBlhGetter {
  std::pair<std::array<double, 7>, bool> GetRequestBlh(double lat, double lng, double h) override {
    std::lock_guard l(mu);
    asked.push_back({lat, lng, h});
    if (lat <= 31) return {{}, false};
    return {{lat + 0.5, lng, h, 1, 2, 3, 4}, true};
  }
  std::mutex mu;
  std::vector<vekcomm::Blh> asked;  // guarded by mu
};

struct OtherPlugin : corekit::Object {};

template <class P>
factory::t_createfun Maker() {
  return [](const corekit::Args&) {
    return std::pair<std::any, corekit::Error>{corekit::ObjectPtr(std::make_shared<P>()), {}};
  };
}

class RegionCellMakerTest : public plgbase::testing::RegistryTest {
 protected:
  void SetUp() override {
    static std::once_flag once;
    std::call_once(once, [] {
      Register();
      factory::RegisterCreateFunc("test.region", Maker<StandInRegion>());
      factory::RegisterCreateFunc("test.other", Maker<OtherPlugin>());
    });
    RegistryTest::SetUp();
    ASSERT_FALSE(plgbase::PlgCheckReloadFromJSONStr(R"({"id":"region1","type":"test.region"})").err);
    ASSERT_FALSE(plgbase::PlgCheckReloadFromJSONStr(R"({"id":"other1","type":"test.other"})").err);
    region = dynamic_cast<StandInRegion*>(plgbase::FindPlug("region1").get());
    ASSERT_TRUE(region);
  }

  std::shared_ptr<vekcomm::VrsCellMaker> Make(const std::string& conf) {
    corekit::StrMap m;
    m.URLFormDecode(conf);
    auto [maker, err] = vekcomm::CheckGetVrsCellMaker(m);
    EXPECT_FALSE(err) << err.Error();
    return maker;
  }

  static std::string Text(const std::any& cell) { return std::any_cast<std::string>(cell); }

  StandInRegion* region = nullptr;
};

TEST_F(RegionCellMakerTest, CodeZeroAnswersTheCellAndItsCentre) {
  auto maker = Make("type=vrsRegion&lvl=12&plgid=region1");
  auto* values = dynamic_cast<utils::IGetValue*>(maker.get());
  ASSERT_TRUE(values);
  const std::any answer = values->GetValue(0, {vekcomm::Blh{30.5, 114.3, 20}});
  const auto& pair = std::any_cast<const corekit::Args&>(answer);
  const S2CellId cell = s2u::CellIDFromLatLng(30.5, 114.3).parent(12);
  EXPECT_EQ(Text(pair.at(0)), cell.ToString());
  auto [clat, clng] = s2u::CellCentreDegrees(cell);
  EXPECT_EQ(std::any_cast<vekcomm::Blh>(pair.at(1)), (vekcomm::Blh{clat, clng, 20}));
  vekcomm::CellPoint own = maker->GetCell(30.5, 114.3, 20);
  EXPECT_EQ(Text(own.cell), cell.ToString());
  EXPECT_EQ(own.lat, clat);
}

TEST_F(RegionCellMakerTest, OutsideTheCoverageTheRequestPointMovesOntoTheBaseline) {
  auto maker = Make("type=vrsRegion&lvl=10&plgid=region1");
  vekcomm::CellPoint own = maker->GetCell(31.7, 114.3, 50);
  vekcomm::CellPoint req = vekcomm::GetRequestCellBLH(*maker, 31.7, 114.3, 50);
  {
    std::lock_guard l(region->mu);
    ASSERT_EQ(region->asked.size(), 1u);
    EXPECT_EQ(region->asked[0], (vekcomm::Blh{own.lat, own.lng, 50})) << "asked for the cell centre, not the rover";
  }
  EXPECT_EQ(req.lat, own.lat + 0.5);
  EXPECT_EQ(req.lng, own.lng);
  EXPECT_EQ(req.h, 50);
  EXPECT_EQ(Text(req.cell), s2u::CellIDFromLatLng(own.lat + 0.5, own.lng).parent(10).ToString());
  EXPECT_FALSE(vekcomm::SameCell(req.cell, own.cell));
}

TEST_F(RegionCellMakerTest, NoAnswerKeepsTheCellCentre) {
  struct {
    const char* name;
    const char* conf;
    double lat;
  } rows[] = {
      {"inside the coverage", "type=vrsRegion&plgid=region1", 30.5},
      {"no plugin id", "type=vrsRegion", 31.7},
      {"plugin of another kind", "type=vrsRegion&plgid=other1", 31.7},
      {"no such plugin", "type=vrsRegion&plgid=gone", 31.7},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    auto maker = Make(row.conf);
    vekcomm::CellPoint own = maker->GetCell(row.lat, 114.3, 5);
    vekcomm::CellPoint req = vekcomm::GetRequestCellBLH(*maker, row.lat, 114.3, 5);
    EXPECT_TRUE(vekcomm::SameCell(req.cell, own.cell));
    EXPECT_EQ(req.lat, own.lat);
    EXPECT_EQ(req.h, 5);
    EXPECT_EQ(Text(own.cell).size(), 2u + 4) << "level 4 by default";
  }
}

TEST_F(RegionCellMakerTest, OtherCodesAndArgumentsAnswerNothing) {
  auto maker = Make("type=vrsRegion&plgid=region1");
  auto* values = dynamic_cast<utils::IGetValue*>(maker.get());
  EXPECT_FALSE(values->GetValue(2, {vekcomm::Blh{31.7, 114.3, 0}}).has_value());
  EXPECT_FALSE(values->GetValue(1, {std::string("31.7,114.3,0")}).has_value());
  EXPECT_FALSE(values->GetValue(1, {}).has_value());
}

TEST_F(RegionCellMakerTest, CloseDropsThePluginHandle) {
  auto maker = Make("type=vrsRegion&lvl=8&plgid=region1");
  auto* closer = dynamic_cast<corekit::Closer*>(maker.get());
  ASSERT_TRUE(closer);
  EXPECT_FALSE(closer->Close());
  EXPECT_EQ(Text(maker->GetCell(30, 114, 0).cell).size(), 2u + 8) << "cells are still made";
}

}  // namespace
}  // namespace vrsregion
