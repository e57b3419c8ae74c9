#include "hux/plg/plgbase/inner_plug.h"

#include <gtest/gtest.h>

#include <thread>

#include "hux/goutils/utils/runtime_testing.h"
#include "hux/plg/plgbase/handle_testing.h"

namespace plgbase {
namespace {

using testing::Calls;

class InnerPlugTest : public testing::HandleTest {
 protected:
  InnerPlug h;
};

TEST_F(InnerPlugTest, IdWithoutPlugin) {
  h.ConfigInnerPlugId("nope");
  EXPECT_FALSE(h.CheckGetPlug());
  EXPECT_FALSE(h.IsValid());
  EXPECT_EQ(h.DispatchData("t", {}, std::string("d"), {}).Error(), "找不到内置插件[nope]");
  EXPECT_FALSE(h.PickOne({}).has_value());
  EXPECT_EQ(std::any_cast<int64_t>(h.LoadOrStoreDefault(std::string("k"), std::string("v"), int64_t{5})), 5);
  EXPECT_FALSE(h.GradeOne({}, 1, {}));
  EXPECT_EQ(std::any_cast<corekit::Error>(h.DoRequest({})).Error(), "内置插件不存在");
  EXPECT_EQ(h.SetMapValue("k", 1).Error(), "插件不存在");
  EXPECT_EQ(h.CreateMutex("m", corekit::Second).second.Error(), "[nope]插件[<nil>]不支持IMutexOpera");
  EXPECT_EQ(h.SubscribeEx("t", std::string("me"), nullptr).second.Error(), "[nope]找不到对应的插件进行订阅");
  EXPECT_EQ(h.StatusString(), "[nope]NULL");
}

TEST_F(InnerPlugTest, ResolvesLazilyAndCaches) {
  h.ConfigInnerPlugId("p");
  corekit::ObjectPtr p = Load("p", "cap.dispatch");
  EXPECT_EQ(h.StatusString(), "[p]NULL") << "not resolved yet, although the plugin exists";
  EXPECT_FALSE(h.GetPlg());
  h.ConfigInnerPlugId("p");
  EXPECT_FALSE(h.GetPlg()) << "the same id is not looked up again";
  EXPECT_EQ(h.CheckGetPlug(), p);
  EXPECT_EQ(h.StatusString(), "[p]p");
  EXPECT_FALSE(h.DispatchData("topic", std::string("me"), std::string("d"), std::string("tag")));
  EXPECT_EQ(Calls().Take(), (std::vector<std::string>{"dispatch:topic:me:d:tag"}));
  EXPECT_EQ(h.DispatchData("topic", {}, std::string("bad"), {}).Error(), "bad data");

  // A replacement under the same id is not followed: the cache holds the old object.
  corekit::ObjectPtr q = Load("p", "cap.kvs");
  EXPECT_EQ(h.CheckGetPlug(), p);
  h.ConfigInnerPlugId("other");
  h.ConfigInnerPlugId("p");
  EXPECT_EQ(h.CheckGetPlug(), q) << "a new id is looked up at once";
}

TEST_F(InnerPlugTest, TargetThatReportsReleaseIsLookedUpAgain) {
  corekit::ObjectPtr old = Load("u", "cap.utils");
  h.ConfigInnerPlugId("u");
  EXPECT_EQ(h.CheckGetPlug(), old);
  PlgLoadCloseConfEx("u", 0);
  corekit::ObjectPtr fresh = Load("u", "cap.utils");
  EXPECT_EQ(h.CheckGetPlug(), old);
  dynamic_cast<testing::UtilsCap*>(old.get())->gone = 1;
  EXPECT_EQ(h.CheckGetPlug(), fresh);
}

TEST_F(InnerPlugTest, TargetWithoutCapabilities) {
  corekit::ObjectPtr t = Load("n", "cap.none");
  h.ConfigInnerPlugId("n");
  EXPECT_EQ(std::any_cast<corekit::ObjectPtr>(h.PickOne({})), t);
  EXPECT_FALSE(h.GradeOne({}, 1, {}));
  EXPECT_FALSE(h.ReleaseOne({}, {}));
  EXPECT_EQ(std::any_cast<corekit::Error>(h.DoRequest({})).Error(), "内置插件不支持IRequestIntf接口");
  EXPECT_EQ(h.SubscribeEx("t", std::string("me"), nullptr).second.Error(), "[n]插件[n]不能进行阅");
  EXPECT_EQ(h.DispatchData("t", {}, {}, {}).Error(), "n不支持分发接口");
  EXPECT_EQ(h.GetMapValue("k").second.Error(), "插件[n]不支持IPlgMap接口");
  EXPECT_EQ(h.MutextLock({}).Error(), "[n]插件[n]不支持IMutexOpera");
  auto [v, found] = h.LoadOrStore(std::string("k"), std::string("v"));
  EXPECT_FALSE(found);
}

TEST_F(InnerPlugTest, PoolAndMapTargets) {
  Load("m", "cap.map");
  h.ConfigInnerPlugId("m");
  EXPECT_EQ(std::any_cast<std::string>(h.PickOne({})), "picked");
  EXPECT_TRUE(h.GradeOne({}, 3, {}));
  EXPECT_TRUE(h.ReleaseOne({}, {}));
  EXPECT_EQ(Calls().Take(), (std::vector<std::string>{"grade:3", "releaseone"}));
  EXPECT_EQ(std::any_cast<std::string>(h.LoadOrStoreDefault(std::string("k"), std::string("v"), {})), "v");
  EXPECT_EQ(h.SetMapValue("k", 1).Error(), "set:k");
  EXPECT_EQ(std::any_cast<std::string>(h.GetMapValue("k").first), "v:k");
  EXPECT_TRUE(h.RemoveMapValue("k").first);
}

TEST_F(InnerPlugTest, SubscribeChecksReleaseThenTopic) {
  EXPECT_EQ(h.SubscribeEx("", std::string("me"), nullptr).second.Error(), "请指定订阅主题!")
      << "tested before the target";
  h.Release();
  EXPECT_EQ(h.SubscribeEx("", std::string("me"), nullptr).second.Error(), "当前插件已经被释放");
}

TEST_F(InnerPlugTest, ReleaseRefusesSomeOperationsOnly) {
  corekit::ObjectPtr t = Load("m", "cap.map");
  h.ConfigInnerPlugId("m");
  ASSERT_TRUE(h.IsValid());
  h.Release();
  EXPECT_EQ(h.ReleaseFlag(), 1);
  EXPECT_FALSE(h.GetPlg());
  EXPECT_FALSE(h.IsValid());
  EXPECT_EQ(h.DispatchData("t", {}, {}, {}).Error(), "已经被释放");
  EXPECT_EQ(h.SetMapValue("k", 1).Error(), "插件已经释放!");
  EXPECT_EQ(h.CreateMutex("m", corekit::Second).second.Error(), "当前插件已经被释放");
  EXPECT_EQ(h.GetInnerPlugID(), "m");
  EXPECT_EQ(std::any_cast<std::string>(h.PickOne({})), "picked") << "still resolves its id";
  EXPECT_EQ(h.CheckGetPlug(), t);
}

TEST_F(InnerPlugTest, ReloadConfForms) {
  Load("a", "cap.none");
  h.ReloadConf(wrapper::NewSVFromBuf(R"("a")").first);
  EXPECT_EQ(h.GetInnerPlugID(), "a");
  EXPECT_TRUE(h.GetPlg()) << "resolved at once";
  EXPECT_FALSE(h.ReloadConf(wrapper::NewSVFromBuf(R"({"id":""})").first));
  EXPECT_EQ(h.GetInnerPlugID(), "a");
  h.ReloadConf(wrapper::NewSVFromBuf(R"({"id":"b"})").first);
  EXPECT_EQ(h.GetInnerPlugID(), "b");
  h.ReloadConf(wrapper::SuperValue());
  EXPECT_EQ(h.GetInnerPlugID(), "");
  EXPECT_FALSE(h.GetPlg());
}

// A call in flight keeps its target alive and holds no lock of the handle,
// while the registry closes the plugin and the handle is released.
TEST_F(InnerPlugTest, CallInFlightOutlivesCloseAndRelease) {
  struct Slow : PlgBase, IDispatchData {
    corekit::Error DispatchData(const std::string&, const std::any&, const std::any&, const std::any&) override {
      entered = true;
      gate.Pass();
      seen = "still here";  // writes into the object after its close
      return {};
    }
    std::atomic<bool> entered{false};
    utils::Gate gate;
    std::string seen;
  };
  auto slow = std::make_shared<Slow>();
  Slow* raw = slow.get();
  h.ConfigInnerPlug(slow);
  slow.reset();
  std::thread call([&] { EXPECT_FALSE(h.DispatchData("t", {}, {}, {})); });
  ASSERT_TRUE(utils::Eventually([&] { return raw->entered.load(); }));
  h.Release();
  h.ConfigInnerPlugId("other");
  EXPECT_EQ(h.StatusString(), "[other]NULL") << "the handle is not locked by the call";
  raw->gate.Open();
  call.join();
}

}  // namespace
}  // namespace plgbase

namespace plgbase {
namespace {

TEST_F(InnerPlugTest, SubscribeThroughTheTargetsChannels) {
  Load("x", "cap.subex");
  h.ConfigInnerPlugId("x");
  auto [text, err] = h.SubscribeEx("t", std::string("me"), nullptr);
  EXPECT_EQ(text, "ex:t");
  EXPECT_EQ(err.Error(), "ex error") << "SubscribeChannelEx's result, unchanged";

  auto c = std::dynamic_pointer_cast<testing::CentreCap>(Load("c", "cap.centre"));
  h.ConfigInnerPlugId("c");
  auto [topic, cerr] = h.SubscribeEx("t", std::string("me"), testing::NoteDelivery("me"));
  EXPECT_EQ(topic, "t");
  EXPECT_FALSE(cerr);
  c->centre->DispatchData("t", std::string("snd"), std::string("d"), {});
  h.UnSubscribeEx("t", std::string("me"));
  c->centre->DispatchData("t", std::string("snd"), std::string("d"), {});
  EXPECT_EQ(Calls().Take(), (std::vector<std::string>{"me:t:snd:d:nil"}));

  // A centre as the target itself.
  utils::SubscribeCenterPtr centre = utils::NewSubscribeCenter();
  h.ConfigInnerPlug(centre);
  EXPECT_EQ(h.SubscribeEx("u", int64_t{1}, testing::NoteDelivery("one")).first, "u");
  centre->DispatchData("u", {}, std::string("d"), {});
  EXPECT_EQ(Calls().Take(), (std::vector<std::string>{"one:u:nil:d:nil"}));
}

}  // namespace
}  // namespace plgbase
