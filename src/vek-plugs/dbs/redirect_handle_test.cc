/*
 * Runs the redirect handler against a small target plugin that echoes the request tree and the
 * timeout it was given, so that the reply shows what reached the target. The target is registered
 * and loaded before the handler is configured with its id. One test covers merging and failures,
 * the other the limits of the wait.
 */
#include "vek-plugs/dbs/redirect_handle.h"

#include <gtest/gtest.h>

#include "corekit/factory/factory.h"
#include "hux/goutils/utils/subscribe_center_caps.h"
#include "hux/plg/plgbase/plug_create.h"
#include "hux/plg/plgbase/plug_load.h"
#include "vek-plugs/dbs/dbs_testing.h"

namespace dbs {
namespace {

// Answers with the request it got, or nothing when asked so.
class Echo : public plgbase::PlgBase, public utils::IRequestIntf {
 public:
  std::any DoRequest(const corekit::Args& args) override {
    const auto& req = std::any_cast<const wrapper::SuperValue&>(args[0]);
    // An empty any stands for a plugin that gives no answer.
    if (req.StringByName("none", "") == "1") return {};
    wrapper::SuperValue out = req.Clone();
    // The cast demands exactly int64_t, so the handler must pass the timeout in that type or this
    // throws.
    out.SetKeyInt("timeout", std::any_cast<int64_t>(args[1]));
    return out;
  }
};

using Redirect = testing::DbsFixture;

TEST_F(Redirect, RequestMergedWithTheTemplateReachesTheTarget) {
  factory::RegisterCreateFunc("dbs_test.echo", plgbase::CreatePlugWithID<Echo>);
  const std::string id = table + "_echo";
  ASSERT_FALSE(plgbase::PlgCheckReloadFromJSONStr(R"({"id":")" + id + R"(","type":"dbs_test.echo","conf":{}})").err);
  Configure(R"({"/r":{"handle":"redirect","redirect":")" + id + R"(","request-templ":{"kind":"t","a":"templ"}},
      "/nosuch":{"handle":"redirect","redirect":"nosuch_plugin"}})");
  auto r = Post("/r?args.x=1&timeout=3", R"({"a":"req","b":"2"})");
  // Both body and template set "a", and the template wins; "b" is only in the body and survives.
  EXPECT_EQ(r.Member("a"), "templ");
  EXPECT_EQ(r.Member("b"), "2");
  EXPECT_EQ(r.Member("kind"), "t");
  EXPECT_EQ(r.Member("x"), "1");
  EXPECT_EQ(r.Member("timeout"), "3");
  // A body that is not JSON still reaches the target, as the member "raw".
  EXPECT_EQ(Post("/r", "raw text").Member("raw"), "raw text");
  EXPECT_EQ(Post("/r", R"({"none":"1"})").Member("msg"), "redirectPlg插件响应为nil");
  EXPECT_EQ(Post("/nosuch", "{}").Member("msg"), "内置插件不存在");
}

TEST_F(Redirect, TheRequestsWaitIsBounded) {
  factory::RegisterCreateFunc("dbs_test.echo", plgbase::CreatePlugWithID<Echo>);
  const std::string id = table + "_echo";
  ASSERT_FALSE(plgbase::PlgCheckReloadFromJSONStr(R"({"id":")" + id + R"(","type":"dbs_test.echo","conf":{}})").err);
  Configure(R"({"/r":{"handle":"redirect","redirect":")" + id + R"("},
      "/r5":{"handle":"redirect","redirect":")" + id + R"(","max-timeout-secs":5}})");
  struct Case {
    std::string uri, timeout;  // "" refused
  };
  // Both ends of 1 to 60 are allowed. The last case is refused without asking for a timeout: the
  // default of 10 exceeds that handler's own maximum of 5.
  for (const Case& c : {Case{"/r", "10"}, Case{"/r?timeout=1", "1"}, Case{"/r?timeout=60", "60"},
                        Case{"/r?timeout=61", ""}, Case{"/r?timeout=0", ""}, Case{"/r?timeout=-1", ""},
                        Case{"/r?timeout=99999999999", ""}, Case{"/r5?timeout=5", "5"}, Case{"/r5?timeout=6", ""},
                        Case{"/r5", ""}}) {
    SCOPED_TRACE(c.uri);
    auto r = Post(c.uri, "{}");
    if (c.timeout.empty()) {
      EXPECT_EQ(r.Member("msg").find("timeout超出范围:"), 0u) << r.body;
    } else {
      EXPECT_EQ(r.Member("timeout"), c.timeout) << r.body;
    }
  }
}

}  // namespace
}  // namespace dbs
