#include "hux/plg/plgbase/plug_notify.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hux/goutils/utils/capabilities.h"

namespace plgbase {
namespace {

class ConfPlug : public wrapper::IReloadConf {
 public:
  corekit::Error ReloadConf(const wrapper::SuperValue& conf) override {
    seen.push_back(conf.AsJSONBytesEx(false, false));
    return answer;
  }
  std::vector<std::string> seen;
  corekit::Error answer;
};

TEST(PlugNotifyTest, ConfigureTakesOnlyAValueTree) {
  ConfPlug p;
  auto tree = wrapper::NewSVFromBuf(R"({"a":1})").first;
  auto [v, err] = HandleObjectNotify(utils::kNotifyConfigure, std::any(tree), p, {});
  EXPECT_FALSE(v.has_value());
  EXPECT_FALSE(err);
  EXPECT_EQ(p.seen, std::vector<std::string>{R"({"a":1})"});

  p.answer = corekit::NewError("bad conf");
  EXPECT_EQ(HandleObjectNotify(utils::kNotifyConfigure, std::any(tree), p, {}).second.Error(), "bad conf");

  for (const std::any& data : {std::any(), std::any(std::string(R"({"a":1})"))}) {
    auto [v2, err2] = HandleObjectNotify(utils::kNotifyConfigure, data, p, {});
    EXPECT_FALSE(v2.has_value());
    ASSERT_TRUE(err2);
    EXPECT_EQ(err2.Error(), "非法的JSON配置");
  }
  EXPECT_EQ(p.seen.size(), 2u);
}

TEST(PlugNotifyTest, ReleaseRunsTheCallbackWhenThereIsOne) {
  ConfPlug p;
  int released = 0;
  auto [v, err] = HandleObjectNotify(utils::kNotifyRelease, std::any(), p, [&] { released++; });
  EXPECT_FALSE(v.has_value() || err);
  EXPECT_EQ(released, 1);
  EXPECT_FALSE(HandleObjectNotify(utils::kNotifyRelease, std::any(), p, {}).second) << "no callback: nothing to do";
  for (int64_t other : {0, 3, -1}) EXPECT_FALSE(HandleObjectNotify(other, std::any(), p, [&] { released++; }).second);
  EXPECT_EQ(released, 1);
  EXPECT_TRUE(p.seen.empty());
}

}  // namespace
}  // namespace plgbase
