#include "hux/plg/plgutils/plug_maker_mix.h"

#include <gtest/gtest.h>

#include "corekit/factory/factory.h"
#include "hux/plg/plgbase/plg_testing.h"
#include "platform/httpserver/response_recorder.h"

namespace plgutils {

TEST(PlugMakerMix, PlaceholdersNeverRescanInsertedText) {
  factory::RegisterVar("pm.self", std::string("$$pm.self$$"));
  factory::RegisterVar("pm.q", std::string("a\"b"));
  factory::RegisterVar("pm.obj", std::string("{\"x\":1}"));
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"v=$$pm.self$$", "v=$$pm.self$$"},              // a value naming itself ends
      {"\"$$pm.q$$\"", "\"a\\\"b\""},                  // escaped for a JSON string
      {"{\"c\":\"$$pm.obj.object$$\"}", "{\"c\":{\"x\":1}}"},
      {"$$pm.unknown$$ $$pm.q$$", "$$pm.unknown$$ a\\\"b"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(innerReplacePlaceholder(c.in), c.out);
  }
  std::string many;
  for (int i = 0; i < 5000; i++) many += "$$pm.q$$";
  EXPECT_LT(innerReplacePlaceholder(many, 10).size(), many.size() * 2);
}

class PlugMakerMixTest : public plgbase::testing::RegistryTest {
 protected:
  void TearDown() override {
    maker->Close();
    RegistryTest::TearDown();
  }
  std::string Page(const std::string& query) {
    httpserver::ResponseRecorder w;
    auto r = httpserver::NewRequest("GET", "/plug/pm1/status?" + query);
    plgnet::PlgHttpRec rec(w, r);
    maker->OnHttpStatus(rec);
    return w.Body;
  }
  std::shared_ptr<DbPlglMakerMix> maker = std::make_shared<DbPlglMakerMix>();
};

TEST_F(PlugMakerMixTest, DetailPageShowsStatusTextAndMasksSecrets) {
  maker->SetPlugID("pm1");
  auto [list, err] =
      wrapper::NewSVFromBuf(R"([{"id":"pmA","type":"test.a","conf":{"user":"u1","password":"pw-secret-9"}}])");
  ASSERT_FALSE(err);
  ASSERT_EQ(maker->innerDoFromJSON(list), 1);
  auto obj = plgbase::FindPlug("pmA");
  ASSERT_TRUE(obj);

  std::string d = Page("type=2&id=pmA");
  EXPECT_EQ(d.rfind("id:pmA\nconf:{", 0), 0u) << d;
  EXPECT_NE(d.find(R"("user":"u1")"), std::string::npos) << d;
  EXPECT_NE(d.find(R"("password":"********")"), std::string::npos) << d;
  EXPECT_EQ(d.find("pw-secret-9"), std::string::npos) << d;
  EXPECT_NE(d.find("\nuptime:"), std::string::npos);
  EXPECT_TRUE(d.ends_with("\nplgstatus:" + plgbase::PlugText(obj) + "\n")) << d;

  EXPECT_EQ(Page("type=2&id="), "param id is empty!!!");
  EXPECT_EQ(Page("type=2&id=nope"), "plg nope info is not found!");
}

}  // namespace plgutils
