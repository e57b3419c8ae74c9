#include "hux/plg/plgutils/json_pack.h"

#include <gtest/gtest.h>

#include "corekit/factory/factory.h"
#include "hux/plg/plgbase/plg_testing.h"
#include "hux/plg/plgutils/plug_testing.h"

namespace plgutils {
namespace {

// Keeps every batch text handed to it.
class Sink : public corekit::Object, public plgbase::IDispatchData {
 public:
  corekit::Error DispatchData(const std::string&, const std::any&, const std::any& data, const std::any&) override {
    std::lock_guard lock(mu);
    got.push_back(std::any_cast<std::string>(data));
    return {};
  }
  std::vector<std::string> Got() {
    std::lock_guard lock(mu);
    return got;
  }
  std::mutex mu;
  std::vector<std::string> got;
};

class JsonPackTest : public plgbase::testing::RegistryTest {
 protected:
  void SetUp() override {
    RegistryTest::SetUp();
    static const bool once = [] {
      factory::RegisterCreateFunc("jp.sink", [](const corekit::Args&) {
        return std::pair{std::any(corekit::ObjectPtr(std::make_shared<Sink>())), corekit::Error()};
      });
      return true;
    }();
    (void)once;
    ASSERT_FALSE(plgbase::PlgCheckReloadFromJSONStr(R"({"id":"jpSink","type":"jp.sink"})").err);
    plug->SetPlugID("jp1");
  }
  void TearDown() override {
    plug->Close();
    RegistryTest::TearDown();
  }
  std::vector<std::string> Batches() { return std::dynamic_pointer_cast<Sink>(plgbase::FindPlug("jpSink"))->Got(); }
  wrapper::SuperValue Status() {
    return std::any_cast<wrapper::SuperValue>(plug->DoStatusRequestRequest({std::any(testing::Tree(R"({"type":99})"))}));
  }

  std::shared_ptr<JsonPackPlg> plug = std::make_shared<JsonPackPlg>();
};

TEST_F(JsonPackTest, TwentyFiveItemsGoOutAsTenTenAndFive) {
  // A long interval: the test runs the batching itself.
  plug->ReloadConf(testing::Tree(R"({"interval-secs":3600,"output":{"id":"jpSink","topic":"t\"q"}})"));
  for (int i = 0; i < 25; i++) plug->PushData(std::string("{\"i\":" + std::to_string(i) + "}"));
  EXPECT_EQ(plug->PackRun(), 25);
  auto got = Batches();
  ASSERT_EQ(got.size(), 3u);
  int64_t sizes[3], next = 0;
  for (int b = 0; b < 3; b++) {
    auto batch = testing::Tree(got[b]);
    ASSERT_TRUE(batch) << got[b];
    sizes[b] = batch.AsInt64("n", -1);
    EXPECT_EQ(batch.StringByName("topic", ""), "t\"q");
    auto list = batch.ValueByName("list");
    ASSERT_EQ(list.Length(), sizes[b]);
    for (int64_t i = 0; i < list.Length(); i++) EXPECT_EQ(list.ValueByIndex(i).AsInt64("i", -1), next++);
  }
  EXPECT_EQ(sizes[0], 10);
  EXPECT_EQ(sizes[1], 10);
  EXPECT_EQ(sizes[2], 5);
  EXPECT_NE(got[2].find(R"(, "topic":"t\"q","list":[{"i":20},)" "\n" R"({"i":21})"), std::string::npos) << got[2];
  EXPECT_NE(Status().StringByName("outputmsg", "").find("处理数量：25"), std::string::npos);

  EXPECT_EQ(plug->PackRun(), 0);
  EXPECT_EQ(Batches().size(), 3u);
  EXPECT_NE(Status().StringByName("outputmsg", "").find("处理数量：0"), std::string::npos);
}

TEST_F(JsonPackTest, TheBoundTreesAndOtherValues) {
  plug->ReloadConf(testing::Tree(R"({"maxcache":0,"interval-secs":-3,"output":"jpSink"})"));
  EXPECT_EQ(Status().StringByName("interval", ""), "5秒");
  plug->PushData(testing::Tree(R"({"a": "中文"})"));
  plug->PushData(std::string("refused"));
  plug->PushData(int64_t{7});
  auto st = Status();
  EXPECT_EQ(st.AsInt64("cacheSize", -1), 1);
  EXPECT_EQ(st.AsInt64("cachePushFail", -1), 1);
  plug->PackRun();
  auto got = Batches();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_NE(got[0].find(R"("list":[{"a":"中文"}]})"), std::string::npos) << got[0];
  EXPECT_EQ(std::any_cast<std::string>(plug->DoStatusRequestRequest({std::any(testing::Tree(R"({"type":1})"))})), got[0]);

  plug->Close();
  plug->PushData(std::string("late"));
  EXPECT_EQ(Status().AsInt64("cacheSize", -1), 0);
}

}  // namespace
}  // namespace plgutils
