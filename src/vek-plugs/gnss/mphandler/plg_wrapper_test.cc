#include "vek-plugs/gnss/mphandler/plg_wrapper.h"

#include <gtest/gtest.h>

#include "hux/plg/plgbase/plg_testing.h"
#include "vek-plugs/gnss/mphandler/mp_handler_wrapper.h"
#include "vek-plugs/gnss/mphandler/register.h"

namespace mphandler {
namespace {

class PlgWrapperTest : public plgbase::testing::RegistryTest {
 protected:
  void SetUp() override {
    RegistryTest::SetUp();
    Register();
  }
  void load(const std::string& def) { EXPECT_FALSE(plgbase::PlgCheckReloadFromJSONStr(def).err) << def; }
};

TEST_F(PlgWrapperTest, ForwardsToTheListPluginAndFindsItsReplacement) {
  load(R"({"id":"mp1","type":"plgs.mplst","conf":{"list":[{"id":"A","attr":"x=1"}]}})");
  MpHandlerWrapper w;
  w.ReloadConf("type=plgwrapper&id=mp1");
  auto h = w.Inner();
  ASSERT_TRUE(h);
  EXPECT_TRUE(h->MpExists("A"));
  EXPECT_FALSE(h->MpExists("B"));
  EXPECT_EQ(std::any_cast<std::string>(h->GetMpData("A")), "x=1");
  EXPECT_NE(h->GetSourceTable(nullptr).find("STR;A;A;"), std::string::npos);
  // The host replaces the plugin under the same id.
  load(R"({"id":"mp1","type":"NONE"})");
  load(R"({"id":"mp1","type":"plgs.mplst","conf":{"list":[{"id":"B"}]}})");
  EXPECT_TRUE(h->MpExists("B"));
  EXPECT_FALSE(h->MpExists("A"));
}

TEST_F(PlgWrapperTest, WithoutItsPluginItActsAsTheNullHandler) {
  load(R"({"id":"other","type":"test.a","conf":{}})");
  for (const char* id : {"missing", "other"}) {
    SCOPED_TRACE(id);
    PlgWrapper w(id);
    EXPECT_EQ(w.CheckGetPlg(), nullptr);
    EXPECT_TRUE(w.MpExists("any"));
    EXPECT_EQ(w.GetSourceTable(nullptr), "");
    EXPECT_FALSE(w.GetMpData("any").has_value());
  }
  load(R"({"id":"mp1","type":"plgs.mplst","conf":{"list":[{"id":"A"}]}})");
  auto [obj, err] = CreatePlgWrapper({std::string("id=mp1")});
  ASSERT_FALSE(err);
  auto w = std::dynamic_pointer_cast<PlgWrapper>(std::any_cast<corekit::ObjectPtr>(obj));
  EXPECT_FALSE(w->MpExists("B"));
  w->Close();
  EXPECT_EQ(w->CheckGetPlg(), nullptr);
  EXPECT_TRUE(w->MpExists("B"));
}

}  // namespace
}  // namespace mphandler
