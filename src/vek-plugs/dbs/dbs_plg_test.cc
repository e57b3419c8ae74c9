#include "vek-plugs/dbs/dbs_plg.h"

#include <gtest/gtest.h>

#include "hux/goutils/httpmux/serve_mux.h"
#include "vek-plugs/dbs/dbs_testing.h"

namespace dbs {
namespace {

using Plg = testing::DbsFixture;

TEST_F(Plg, ListMembersAreRoutesAndAReloadDropsOnlyWhatItOmits) {
  Configure(R"({"/a":{"handle":"queryval","sql":"select 'A'"},
                "b":{"uri":"/bee","handle":"queryval","sql":"select 'B'"},
                "/none":{}})");
  EXPECT_EQ(Post("/a", "").body, "A");
  EXPECT_EQ(Post("/bee", "").body, "B");
  EXPECT_EQ(Post("/none", "").Member("msg"), "处理器不存在");
  EXPECT_EQ(Post("/a", "", "OPTIONS").body, "succ");
  Configure(R"({"b":{"uri":"/bee","handle":"queryval","sql":"select 'B'"}})");
  EXPECT_EQ(Post("/a", "").status, 404);
  EXPECT_EQ(Post("/bee", "").body, "B");
}

TEST_F(Plg, PrefixChangeMovesEveryUri) {
  Configure(R"({"/a":{"handle":"queryval","sql":"select 'A'"}})");
  const std::string old = prefix;
  prefix += "_2";
  Configure(R"({"/a":{"handle":"queryval","sql":"select 'A'"}})");
  EXPECT_EQ(Post("/a", "").body, "A");
  EXPECT_EQ(srv.Do("POST", old + "/a").status, 404);
}

TEST_F(Plg, ChangedHandleIsRebuiltAndHandleWinsOverType) {
  Configure(R"({"/x":{"handle":"queryval","type":"exec","sql":"select 'V'"}})");
  EXPECT_EQ(Post("/x", "").body, "V");
  Configure(R"J({"/x":{"handle":"exec","sql":"insert into $T$ (id) values (1)"}})J");
  EXPECT_EQ(Post("/x", "").Member("upcnt"), "1");
  Configure(R"({"/x":{"type":"exec","sql":"update $T$ set n=5"}})");
  EXPECT_EQ(Post("/x", "").Member("cnt"), "1");
  Configure(R"({"/x":{"handle":"nosuch"}})");
  EXPECT_EQ(Post("/x", "").Member("msg"), "处理器不存在");
}

TEST_F(Plg, CloseRemovesItsOwnRoutesOnly) {
  // Another owner's path under the same prefix stays.
  const std::string other = prefix + "/other";
  httpmux::Handle(other, httpserver::HandlerOf([](httpserver::ResponseWriter& w, httpserver::Request&) {
    w.Write("other");
  }));
  Configure(R"({"/a":{"handle":"queryval","sql":"select 'A'"},"/other":{"handle":"queryval","sql":"select 'O'"}})");
  EXPECT_EQ(Post("/other", "").body, "other");
  plug->Close();
  EXPECT_EQ(Post("/a", "").status, 404);
  EXPECT_EQ(Post("/other", "").body, "other");
  httpmux::UnHandle(other);
}

}  // namespace
}  // namespace dbs
