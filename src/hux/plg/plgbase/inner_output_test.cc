#include "hux/plg/plgbase/inner_output.h"

#include <gtest/gtest.h>

#include "corekit/clock.h"
#include "hux/plg/plgbase/handle_testing.h"
#include "hux/plg/plgbase/interval_testing.h"

namespace plgbase {
namespace {

using testing::Calls;
using Lines = std::vector<std::string>;

wrapper::SuperValue J(const char* json) { return wrapper::NewSVFromBuf(json).first; }

class InnerOutputTest : public testing::HandleTest {
 protected:
  std::shared_ptr<InnerOutput> h = std::make_shared<InnerOutput>();
};

TEST_F(InnerOutputTest, OutputOperationsAndTheirProbeOrders) {
  Load("d", "cap.dispatch");
  h->ReloadConf(J(R"({"id":"d","tag":"deftag"})"));
  EXPECT_EQ(h->OutputTopic(), "") << "no topic: the empty topic";
  h->OutputBuffer(corekit::Bytes(std::string("b1")));
  h->SendStatus("st");
  h->OutputData("", std::string("d1"), std::string("snd"), {});
  h->OutputData("given", std::string("d2"), std::string("snd"), std::string("t2"));
  h->OutputBufferTag(corekit::Bytes(std::string("dropped")), {});
  h->OutputBufferEx(corekit::Bytes(std::string("dropped")), {}, {});
  EXPECT_EQ(Calls().Take(), (Lines{"dispatch::obj:b:b1:nil", "dispatch::obj:st:nil", "dispatch::snd:d1:deftag",
                                   "dispatch:given:snd:d2:t2"}));

  Load("k", "cap.both");
  h->ReloadConf(J(R"({"id":"k","topic":"out"})"));
  h->OutputBuffer(corekit::Bytes(std::string("b")));
  h->OutputBufferTag(corekit::Bytes(std::string("t")), std::string("tag"));
  EXPECT_EQ(Calls().Take(), (Lines{"dispatch:out:obj:b:b:nil", "kvs:out:1:b:t"}));
}

TEST_F(InnerOutputTest, IdIsLookedUpAgainEvenWhenUnchanged) {
  h->ReloadConf(J(R"({"id":"later"})"));
  h->SendStatus("lost");
  Load("later", "cap.kvs");
  h->ReloadConf(J(R"({"id":"later"})"));
  h->SendStatus("found");
  EXPECT_EQ(Calls().Take(), (Lines{"kvs::1:found"}));
}

TEST_F(InnerOutputTest, JsonStatusFromTheTemplate) {
  setenv("TZ", "UTC", 1);
  tzset();
  corekit::ScopedTestClock clock(corekit::Time::Date(2024, 1, 2, 3, 4, 5, 0, corekit::Zone::Local()));
  Load("k", "cap.kvs");
  h->ConfigOwnerPlug(Load("own", "cap.none"));
  h->ReloadConf(J(R"({"id":"k","topic":"st","templ":"{\"id\":\"$plugid$\",\"t\":\"$now$\"}"})"));
  h->SendStatusFunc([](const wrapper::SuperValue& v) {
    wrapper::SuperValue w = v;
    w.SetKeyValue("n", 1);
  });
  clock.Advance(corekit::Second);
  h->SendStatusFuncEx([](const wrapper::SuperValue&) { return true; });
  h->SendStatusFuncEx([](const wrapper::SuperValue&) { return false; });
  h->SendJsonFunc("other", nullptr);
  EXPECT_EQ(Calls().Take(), (Lines{R"(kvs:st:1:{"id":"own","t":"2024-01-02 03:04:05","n":1})",
                                   R"(kvs:st:1:{"id":"own","t":"2024-01-02 03:04:06"})",
                                   R"(kvs:other:1:{"id":"own","t":"2024-01-02 03:04:06"})"}));
}

TEST_F(InnerOutputTest, ReleaseIsFinal) {
  testing::ManualIntervals wheel;
  Lines calls;
  Load("k", "cap.kvs");
  h->ReloadConf(J(R"({"id":"k","interval":2})"), [&] { calls.push_back("tick"); }, [&] { calls.push_back("start"); },
                [&] { calls.push_back("stop"); });
  wheel.TickAll();
  h->Release();
  h->SendStatus("lost");
  h->SendStatusFunc(nullptr);
  wheel.TickAll();
  EXPECT_EQ(Calls().Take(), Lines{});
  EXPECT_EQ(calls, (Lines{"start", "tick", "stop"}));
  EXPECT_EQ(wheel.Tasks().at(0).name, corekit::Sprintf("obj_%d", h->CheckDNA()));
}

}  // namespace
}  // namespace plgbase

namespace plgbase {
namespace {

TEST_F(InnerOutputTest, CentreTargets) {
  auto c = std::dynamic_pointer_cast<testing::CentreCap>(Load("c", "cap.centre"));
  c->centre->SubscribeChannel("out", std::string("s"), testing::NoteDelivery("centre"));
  h->ReloadConf(J(R"({"id":"c","topic":"out"})"));
  h->OutputBufferTag(corekit::Bytes(std::string("b")), std::string("tg"));
  h->SendStatus("st");
  EXPECT_EQ(Calls().Take(), (Lines{"centre:out:obj:b:b:tg", "centre:out:obj:st:nil"}));
}

}  // namespace
}  // namespace plgbase
