#include "hux/plg/plgbase/inner_ex.h"

#include <gtest/gtest.h>

#include <thread>

#include "corekit/clock.h"
#include "corekit/time_text.h"
#include "hux/goutils/utils/named_values.h"
#include "hux/goutils/utils/runtime_testing.h"
#include "hux/plg/plgbase/handle_testing.h"
#include "hux/plg/plgbase/interval_testing.h"
#include "hux/plg/plgbase/process_texts.h"

namespace plgbase {
namespace {

using testing::Calls;
using Lines = std::vector<std::string>;

wrapper::SuperValue J(const char* json) { return wrapper::NewSVFromBuf(json).first; }

class InnerExTest : public testing::HandleTest {
 protected:
  std::shared_ptr<InnerEx> h = NewInnerEx();
};

TEST_F(InnerExTest, ReloadConfIdTemplateAndTopics) {
  Load("a", "cap.pub");
  Load("b", "cap.pub");
  h->ReloadConf(J(R"("a")"));
  EXPECT_TRUE(h->ConfIsChanged());
  EXPECT_EQ(h->StatusString().substr(0, 10), "a-cap.pub(");
  h->ReloadConf(J(R"("a")"));
  EXPECT_FALSE(h->ConfIsChanged());

  utils::RegisterFactoryVar("exname", std::string("NAME"));
  h->ReloadConf(J(R"({"id":"","templ":"{\"x\":1}","topic":"$$exname$$/rest","topic-prefix":"pre/"})"));
  EXPECT_TRUE(h->ConfIsChanged());
  EXPECT_EQ(h->GetInnerPlugId(), "a");
  EXPECT_EQ(h->GetOutputTopic(), "NAME/rest");
  h->ReloadConf(J(R"({"templ":"{\"x\":1}"})"));
  EXPECT_FALSE(h->ConfIsChanged());
  EXPECT_EQ(h->GetOutputTopic(), "NAME/rest") << "an absent member leaves the setting";
  h->ReloadConf(J(R"({"templ":""})"));
  EXPECT_TRUE(h->ConfIsChanged());
  EXPECT_EQ(h->GetTempl(), "");
  utils::UnRegisterFactoryVar("exname");

  // A new id drops the held subscription and resolves at once.
  ASSERT_FALSE(h->Sub("s", nullptr));
  Calls().Take();
  h->ReloadConf(J(R"({"id":"b"})"));
  EXPECT_EQ(Calls().Take().at(0).rfind("unsub:pre/s-0x", 0), 0u);
  EXPECT_EQ(h->String(), AddressText(h.get()) + "-InnerEx");

  h->ReloadConf(wrapper::SuperValue());
  EXPECT_EQ(h->GetInnerPlugId(), "") << "no value resets";
  EXPECT_EQ(h->StatusString(), "(nil)");
}

TEST_F(InnerExTest, TemplatesFillOwnerIdAndTime) {
  setenv("TZ", "UTC", 1);
  tzset();
  corekit::ScopedTestClock clock(corekit::Time::Date(2024, 5, 6, 1, 2, 3, 0, corekit::Zone::Local()));
  auto owner = std::dynamic_pointer_cast<PlgBase>(Load("own", "cap.none"));
  h->ReloadConf(J(R"({"templ":"{\"id\":\"$plugid$\",\"t\":\"$now$\"}"})"));
  EXPECT_EQ(h->CreateReportJSON().AsJSONBytesEx(false, false), R"({"id":"","t":"2024-05-06 01:02:03"})");
  h->ConfigOwnerPlug(owner);
  clock.Advance(corekit::Second);
  EXPECT_EQ(h->CreateReportJSON().AsJSONBytesEx(false, false), R"({"id":"own","t":"2024-05-06 01:02:04"})");
  wrapper::SuperValue v = J(R"({"keep":1})");
  h->FillTempl(v);
  EXPECT_EQ(v.AsJSONBytesEx(false, false), R"({"keep":1,"id":"own","t":"2024-05-06 01:02:04"})");
  EXPECT_EQ(h->String(), "own(cap.none)-InnerEx");

  h->ReloadConf(J(R"({"templ":"{broken"})"));
  EXPECT_EQ(h->CreateReportJSON().AsJSONBytesEx(false, false), "{}");
  wrapper::SuperValue same = J(R"({"keep":1})");
  h->FillTempl(same);
  EXPECT_EQ(same.AsJSONBytesEx(false, false), R"({"keep":1})");
}

TEST_F(InnerExTest, ReleaseOnce) {
  Load("a", "cap.pub");
  h->ReloadConf(J(R"({"id":"a"})"));
  ASSERT_FALSE(h->Sub("s", nullptr));
  Calls().Take();
  h->Release();
  h->Release();
  EXPECT_EQ(Calls().Take().size(), 1u) << "one unsubscription";
  EXPECT_EQ(h->StatusString(), "a(nil)");
  EXPECT_FALSE(h->IsValid());
  EXPECT_EQ(h->Sub("s", nullptr).Error(), "当前插件已经被释放");
  EXPECT_EQ(h->Pub("t", 0, {}), -1);
  EXPECT_EQ(h->PubEx("t", 0, {}), 0);
  EXPECT_TRUE(h->SupportIPub()) << "looks its id up again";
}

TEST_F(InnerExTest, IntervalTasks) {
  testing::ManualIntervals wheel;
  Lines calls;
  auto conf = [&](int n) {
    h->ReloadTaskConf(J(corekit::Sprintf(R"({"interval":%d,"topic":"t$$x$$"})", n).c_str()),
                      [&] { calls.push_back("tick"); }, [&] { calls.push_back("start"); },
                      [&] { calls.push_back("stop"); });
  };
  conf(5);
  EXPECT_EQ(h->GetOutputTopic(), "t$$x$$") << "no placeholder replacement here";
  ASSERT_EQ(wheel.Tasks().size(), 1u);
  EXPECT_EQ(wheel.Tasks()[0].name, corekit::Sprintf("obj_%d", h->CheckDNA()));
  EXPECT_EQ(wheel.Tasks()[0].interval, 5 * corekit::Second);
  wheel.TickAll();
  wheel.TickAll();
  conf(5);
  conf(0);
  wheel.TickAll();
  EXPECT_EQ(calls, (Lines{"start", "tick", "tick", "stop", "stop"}));
  EXPECT_EQ(wheel.TickAll(), 0);

  calls.clear();
  conf(5);
  conf(10);
  wheel.TickAll();
  wheel.TickAll();
  EXPECT_EQ(calls, (Lines{"start", "stop", "tick", "tick"}));
  h->Release();
  wheel.TickAll();
  EXPECT_EQ(calls.back(), "stop");
  EXPECT_EQ(wheel.TickAll(), 0);
}

TEST_F(InnerExTest, RecordedSubscriptions) {
  EXPECT_EQ(h->Sub("s", nullptr).Error(), "[]找不到对应的插件进行订阅");
  h->ReloadConf(J(R"({"id":"late","topic-prefix":"p/"})"));
  EXPECT_EQ(h->Sub("s", nullptr).Error(), "[late]找不到对应的插件进行订阅");
  Load("late", "cap.pub");
  EXPECT_FALSE(h->Sub("s", nullptr));
  EXPECT_FALSE(h->Sub("s", nullptr)) << "the held topic: nothing again";
  const std::string subid = "p/s-" + AddressText(h.get());
  EXPECT_EQ(Calls().Take(), (Lines{"sub:" + subid + ":p/s"}));
  EXPECT_EQ(h->String(), "InnerEx-p/s");

  h->ReloadConf(J(R"({"topic-prefix":""})"));
  EXPECT_EQ(h->Sub("", nullptr).Error(), "没有设定订阅主题");
  EXPECT_EQ(Calls().Take(), (Lines{"unsub:" + subid + ":p/s"}));
  EXPECT_FALSE(h->Sub("", nullptr)) << "no subscription held and an empty topic";

  EXPECT_FALSE(h->SubEx("mine", "x", nullptr));
  EXPECT_TRUE(h->Unsub("mine", "x"));
  EXPECT_EQ(Calls().Take(), (Lines{"sub:mine:x", "unsub:mine:x"}));
  EXPECT_EQ(h->SubscribeEx("x", std::string("me"), nullptr).second.Error(), "[late]插件[late]不能进行阅");

  Load("d", "cap.dispatch");
  h->ReloadConf(J(R"({"id":"d"})"));
  EXPECT_EQ(h->Sub("s", nullptr).Error(), "不支持ISub接口");
  EXPECT_EQ(h->SubEx("mine", "y", nullptr).Error(), "不支持ISub接口");
  EXPECT_FALSE(h->Unsub("mine", "y"));
  EXPECT_EQ(h->String(), "InnerEx-s") << "the topic stays recorded";
}

TEST_F(InnerExTest, TopicRules) {
  Load("p", "cap.pub");
  Load("d", "cap.dispatch");
  h->ReloadConf(J(R"({"id":"p","topic":"task","topic-prefix":"pre/"})"));
  EXPECT_EQ(h->Pub("", 2, corekit::MakeArgs("v")), 7);
  EXPECT_EQ(h->Pub("given", 0, corekit::MakeArgs("v")), 7);
  EXPECT_EQ(h->PubEx("given", 0, corekit::MakeArgs("v")), 7);
  EXPECT_EQ(Calls().Take(), (Lines{"pub:pre/task:2:v", "pub:pre/given:0:v", "pub:pre/task:0:v"}));

  h->ReloadConf(J(R"({"id":"d"})"));
  const std::string self = "obj";
  h->DispatchData("", std::string("snd"), std::string("a"), std::string("tg"));
  h->SendTopicBuffer("", corekit::Bytes(std::string("b1")));
  h->OutputBufferEx(corekit::Bytes(std::string("b2")), std::string("snd"), std::string("tg"));
  h->OutputBufferTag(corekit::Bytes(std::string("b3")), std::string("tg"));
  h->OutputTaskBuffer(corekit::Bytes(std::string("b4")));
  h->SendTopic("x", nullptr);
  h->SendTopicEx("x", nullptr);
  h->SendTaskTopic(nullptr);
  h->SendJSON("", J(R"({"j":1})"));
  EXPECT_EQ(Calls().Take(), (Lines{"dispatch:pre/task:snd:a:tg", "dispatch:pre/task:obj:b:b1:nil",
                                   "dispatch:task:snd:b:b2:tg", "dispatch:task:obj:b:b3:tg",
                                   "dispatch:task:nil:b:b4:nil", "dispatch:x:obj:{}:nil", "dispatch:pre/x:obj:{}:nil",
                                   "dispatch:task:obj:{}:nil", R"(dispatch:pre/task:obj:{"j":1}:nil)"}));

  // PubEx without IPub: the first value dispatched.
  EXPECT_EQ(h->PubEx("given", 0, corekit::MakeArgs("v")), 1);
  EXPECT_EQ(h->PubEx("given", 0, corekit::MakeArgs("bad")), -1);
  EXPECT_EQ(h->PubEx("given", 0, {}), 0);
  EXPECT_EQ(Calls().Take(), (Lines{"dispatch:pre/task:obj:v:nil", "dispatch:pre/task:obj:bad:nil"}));
  EXPECT_EQ(h->Pub("", 0, {}), -1);
}

struct CallbackData : corekit::Object, utils::ICallBack {
  void CallBack(const std::any& sender, const corekit::Error& err) override {
    Calls().Add("callback:" + testing::DataText(sender) + ":" + err.Error());
  }
};

TEST_F(InnerExTest, DispatchFailuresGoToTheDataCallback) {
  auto data = std::make_shared<CallbackData>();
  Load("n", "cap.none");
  testing::LogCapture log;
  h->SetTypeStr("owner-log");
  h->ReloadConf(J(R"({"id":"missing"})"));
  h->DispatchData("t", std::string("snd"), corekit::ObjectPtr(data), {});
  h->ReloadConf(J(R"({"id":"n"})"));
  h->DispatchData("t", std::string("snd"), corekit::ObjectPtr(data), {});
  h->SendTopic("t", nullptr);
  h->Release();
  h->DispatchData("t", std::string("snd"), corekit::ObjectPtr(data), {});
  const std::string unsupported = "插件[n]不支持IDispatchData/ISendKVs/IGetSubscriber/SubscribeCenter";
  EXPECT_EQ(Calls().Take(), (Lines{"callback:snd:找不到对应的插件(missing)", "callback:snd:" + unsupported,
                                   "callback:snd:插件已经释放!"}));
  EXPECT_EQ(log.Lines(), (Lines{"owner-log:5:" + unsupported, "owner-log:5:" + unsupported}));
}

TEST_F(InnerExTest, SendTopicSelectsFieldsAndLogsTargetErrors) {
  Load("k", "cap.kvs");
  h->ReloadConf(J(R"({"id":"k","jsonfields":" dst =src;bare;;missing"})"));
  h->SendTopic("t", [](const wrapper::SuperValue& v) {
    wrapper::SuperValue w = v;
    w.SetKeyValues("src", 1, "bare", 2, "other", 3);
  });
  h->SendTopicBuffer("", corekit::Bytes(std::string("x")));
  h->OutputBufferEx(corekit::Bytes(std::string("y")), {}, {});
  EXPECT_EQ(Calls().Take(), (Lines{R"(kvs:t:1:{"dst":1,"bare":2})", "kvs::1:b:x", "kvs::1:b:y"}));

  Load("d", "cap.dispatch");
  h->ReloadConf(J(R"({"id":"d","jsonfields":""})"));
  h->SetTypeStr("lg");
  testing::LogCapture log;
  h->ReloadConf(J(R"({"templ":"{\"bad\":1}"})"));
  h->SendTopic("t", nullptr);
  EXPECT_EQ(log.Lines(), (Lines{"lg:5:[lg]分发数据出现异常:bad data"}));
}

TEST_F(InnerExTest, PublishQueueRunsOnTheChannelThread) {
  struct ThreadPub : PlgBase, subpub::IPub {
    int64_t Pub(const std::string& topic, int64_t, const corekit::Args& args) override {
      std::lock_guard lock(mu);
      seen.emplace_back(topic + ":" + std::any_cast<std::string>(args.at(0)), std::this_thread::get_id());
      return 1;
    }
    std::mutex mu;
    std::vector<std::pair<std::string, std::thread::id>> seen;
  };
  auto target = std::make_shared<ThreadPub>();
  h->SetPlug(target);
  h->ReloadConf(J(R"({"templ":"{\"a\":\"é\"}"})"));
  EXPECT_FALSE(h->PubJSON("direct", nullptr));
  ASSERT_EQ(target->seen.size(), 1u) << "published before PubJSON returned";
  EXPECT_EQ(target->seen[0].first, R"(direct:{"a":"é"})");
  EXPECT_EQ(target->seen[0].second, std::this_thread::get_id());

  h->ReloadConf(J(R"({"pubque":"plg-test-queue"})"));
  EXPECT_FALSE(h->PubJSON("queued", [](const wrapper::SuperValue& v) {
    wrapper::SuperValue w = v;
    w.SetKeyValue("n", 1);
  }));
  ASSERT_TRUE(utils::Eventually([&] {
    std::lock_guard lock(target->mu);
    return target->seen.size() == 2;
  }));
  EXPECT_EQ(target->seen[1].first, R"(queued:{"a":"é","n":1})");
  EXPECT_NE(target->seen[1].second, std::this_thread::get_id());

  h->ReloadConf(J(R"({"templ":""})"));  // no "pubque": direct again
  h->PubJSON("again", nullptr);
  EXPECT_EQ(target->seen.size(), 3u);
  h->Release();
  EXPECT_EQ(h->PubJSON("x", nullptr).Error(), "EOF");
}

TEST_F(InnerExTest, RequestsAndValues) {
  wrapper::SuperValue resp = wrapper::NewSVObject();
  h->ReloadConf(J(R"({"id":"nobody"})"));
  h->RequestSV(J("{}"), resp);
  EXPECT_EQ(resp.AsJSONBytesEx(false, false), R"({"code":-1,"msg":"nobody is nil, 无法进行调用RequestSV"})");
  Load("n", "cap.none");
  h->ReloadConf(J(R"({"id":"n"})"));
  h->RequestSV(J("{}"), resp);
  EXPECT_EQ(resp.StringByName("msg", ""), "n 不支持ISVRequest, 无法进行调用RequestSV");
  Load("r", "cap.svreq");
  h->ReloadConf(J(R"({"id":"r"})"));
  h->RequestSV(J("{}"), resp);
  EXPECT_EQ(resp.AsInt64("code", -9), 0);
  EXPECT_EQ(h->GetValue("k").second.Error(), "插件[r]不支持IPlgMap接口");
  EXPECT_FALSE(h->CheckGetValueIntf());
  h->Release();
  h->RequestSV(J("{}"), resp);
  EXPECT_EQ(resp.StringByName("msg", ""), "ReleaseFlag==1, 无法进行调用RequestSV");
  EXPECT_EQ(h->SetValue("k", 1).Error(), "插件已经释放!");
}

// A call in flight keeps its target alive while the registry closes it and
// the handle is released, and holds no lock of the handle.
TEST_F(InnerExTest, CallInFlightOutlivesCloseAndRelease) {
  struct Slow : PlgBase, IDispatchData {
    corekit::Error DispatchData(const std::string&, const std::any&, const std::any&, const std::any&) override {
      entered = true;
      gate.Pass();
      seen = "still here";
      return {};
    }
    std::atomic<bool> entered{false};
    utils::Gate gate;
    std::string seen;
  };
  static std::atomic<Slow*> made{nullptr};
  static const bool once = [] {
    factory::RegisterCreateFunc("test.slowdispatch", [](const corekit::Args&) {
      auto s = std::make_shared<Slow>();
      made = s.get();
      return std::pair{std::any(corekit::ObjectPtr(s)), corekit::Error()};
    });
    return true;
  }();
  (void)once;
  Load("slow", "test.slowdispatch");
  h->ReloadConf(J(R"({"id":"slow"})"));
  const int32_t alive = PlugAliveCount();
  std::thread call([&] { h->DispatchData("t", {}, std::string("d"), {}); });
  ASSERT_TRUE(utils::Eventually([&] { return made.load()->entered.load(); }));
  PlgLoadCloseConfEx("slow", 0);
  h->Release();
  EXPECT_EQ(h->StatusString(), "slow(nil)") << "not locked by the call";
  EXPECT_EQ(PlugAliveCount(), alive) << "the call still holds it";
  made.load()->gate.Open();
  call.join();
  EXPECT_EQ(PlugAliveCount(), alive - 1);
}

}  // namespace
}  // namespace plgbase

namespace plgbase {
namespace {

TEST_F(InnerExTest, ChannelSubscriptionAndCentreDelivery) {
  auto c = std::dynamic_pointer_cast<testing::CentreCap>(Load("c", "cap.centre"));
  h->ReloadConf(J(R"({"id":"c","topic":"task"})"));
  ASSERT_FALSE(h->SubscribeFromConf(J(R"({"topic":"in/$appname$x"})"), testing::NoteDelivery("held")));
  const std::string topic = "in/" + AppName() + "x";
  EXPECT_EQ(c->centre->ChannelSubscribeCount(topic), 1);
  c->centre->DispatchData(topic, std::string("snd"), std::string("d"), {});
  EXPECT_EQ(Calls().Take(), (Lines{"held:" + topic + ":snd:d:nil"}));

  // The centre comes last for dispatches and before SendKVs for output.
  h->DispatchData("", std::string("snd"), std::string("via-centre"), {});
  EXPECT_EQ(Calls().Take(), Lines{}) << "nobody subscribed to task";
  EXPECT_FALSE(h->SubscribeEx("task", std::string("other"), testing::NoteDelivery("other")).second);
  h->DispatchData("", std::string("snd"), std::string("d1"), std::string("tg"));
  h->OutputBufferEx(corekit::Bytes(std::string("d2")), std::string("snd"), {});
  EXPECT_EQ(Calls().Take(), (Lines{"other:task:snd:d1:tg", "other:task:snd:b:d2:nil"}));

  h->Release();
  EXPECT_EQ(c->centre->ChannelSubscribeCount(topic), 0) << "release drops the held subscription";
}

TEST_F(InnerExTest, SendKVsBeforeTheCentreForBuffersAfterItForOutput) {
  auto c = std::dynamic_pointer_cast<testing::CentreCap>(Load("kc", "cap.kvscentre"));
  h->ReloadConf(J(R"({"id":"kc","topic":"task"})"));
  c->centre->SubscribeChannel("task", std::string("s"), testing::NoteDelivery("centre"));
  h->SendTopicBuffer("", corekit::Bytes(std::string("b1")));
  h->OutputBufferEx(corekit::Bytes(std::string("b2")), std::string("snd"), {});
  EXPECT_EQ(Calls().Take(), (Lines{"kvs:task:1:b:b1", "centre:task:snd:b:b2:nil"}));
}

}  // namespace
}  // namespace plgbase
