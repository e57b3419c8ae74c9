#include "pkg/corsplusgw/gw_plugin.h"

#include <gtest/gtest.h>

#include <mutex>

#include "hux/goutils/gnss/source_table.h"
#include "hux/plg/plgbase/plg_testing.h"
#include "hux/plg/plgbase/plug_load.h"
#include "hux/plg/plgbase/registry.h"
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

}  // namespace
}  // namespace corsplusgw
