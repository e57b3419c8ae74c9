#include "pkg/corsplusgw/gw_plugin.h"

#include <gtest/gtest.h>

#include <mutex>

#include "hux/goutils/gnss/source_table.h"
#include "hux/plg/plgbase/plg_testing.h"
#include "hux/plg/plgbase/plug_load.h"
#include "hux/plg/plgbase/registry.h"
#include "hux/plg/plgbase/status_page.h"
#include "pkg/corsplusgw/register.h"
#include "vek-plugs/sp/ntripcaster/register.h"

namespace corsplusgw {
namespace {

class GatewayPlugin : public plgbase::testing::RegistryTest {
 protected:
  void SetUp() override {
    static std::once_flag once;
    std::call_once(once, [] {
      Register();
      ntripcaster::Register();
    });
    RegistryTest::SetUp();
  }
  std::shared_ptr<CasterGWPlg> Load(const std::string& members) {
    const std::string conf =
        R"({"id":"gw1","type":"plgs.corsplus.gw","conf":{"addr":"127.0.0.1:0")" + members + "}}";
    EXPECT_FALSE(plgbase::PlgCheckReloadFromJSONStr(conf).err);
    return std::dynamic_pointer_cast<CasterGWPlg>(plgbase::FindPlug("gw1"));
  }
};

TEST_F(GatewayPlugin, PublishingFrameNamesAndTheirDefault) {
  struct Case {
    const char* members;
    uint8_t code;
  } cases[] = {
      {"", gnss::FrameCGCS2000},
      {R"(,"pubItrf":"")", gnss::FrameCGCS2000},
      {R"(,"pubItrf":"bessel")", gnss::FrameCGCS2000},
      {R"(,"pubItrf":"CGCS2000")", gnss::FrameCGCS2000},
      {R"(,"pubItrf":"wgs84")", gnss::FrameWGS84},
      {R"(,"pubItrf":"ITRF2008")", gnss::FrameITRF2008},
      {R"(,"pubItrf":"itrf2014")", gnss::FrameITRF2014},
  };
  for (const auto& c : cases) {
    auto plg = Load(c.members);
    ASSERT_TRUE(plg) << c.members;
    EXPECT_EQ(plg->Settings()->pubItrf, c.code) << c.members;
  }
}

// The pages that add upstreams or set the level are the ones the control
// plugin keeps from pages of other sites.
TEST_F(GatewayPlugin, PagesThatChangeState) {
  auto plg = Load("");
  ASSERT_TRUE(plg);
  struct Case {
    const char* query;
    bool changes;
  } cases[] = {
      {"type=3&group=g&id=x&connstr=conntype%3Dntripclient", true},
      {"type=3&group=g&id=x", false},
      {"type=97&lvl=3", true},
      {"type=97&lvl=-1", false},
      {"type=97", false},
      {"type=1&n=100", false},
      {"type=2", false},
      {"type=99", false},
      {"", false},
  };
  for (const auto& c : cases) {
    auto [q, err] = plgbase::NewSVArgs(false, corekit::MakeArgs(std::string(c.query)));
    ASSERT_FALSE(err) << c.query;
    EXPECT_EQ(plg->StatusRequestChanges(q), c.changes) << c.query;
  }
}

}  // namespace
}  // namespace corsplusgw
