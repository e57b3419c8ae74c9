#include "hux/plg/plgbase/plg_base.h"

#include <gtest/gtest.h>

#include "hux/plg/plgbase/interval_testing.h"

namespace plgbase {
namespace {

TEST(PlgBaseTest, CloseRunsCallbacksInOrderThenReleasesTheHandles) {
  auto p = std::make_shared<PlgBase>();
  std::vector<std::string> seen;
  for (std::string name : {"A", "B", "C"}) p->AddCloseFunc([&seen, name] { seen.push_back(name); });
  p->ReloadInputConf(wrapper::SuperValue(), nullptr);
  p->ReloadOutputConf(wrapper::NewSVFromBuf(R"({"id":"x"})").first);
  p->ReloadStatusOConf(wrapper::NewSVFromBuf(R"({"id":"x"})").first);
  p->ReloadStatusConf(wrapper::NewSVFromBuf(R"({"id":"x"})").first);
  auto in = p->InputEx;
  auto out = p->OutputEx;
  auto so = p->StatusOutputEx;
  ASSERT_TRUE(in && out && so && p->StatusEx);

  EXPECT_FALSE(p->Close());
  EXPECT_EQ(seen, (std::vector<std::string>{"A", "B", "C"}));
  EXPECT_TRUE(p->IsRelease());
  EXPECT_EQ(in->ReleaseFlag(), 1);
  EXPECT_EQ(out->ReleaseFlag(), 1);
  EXPECT_EQ(so->ReleaseFlag(), 1);
  EXPECT_FALSE(p->InputEx || p->OutputEx || p->StatusOutputEx);
  EXPECT_TRUE(p->StatusEx) << "the status handle stays";
  p->Close();
  EXPECT_EQ(seen.size(), 6u) << "a second Close runs the callbacks again";
}

TEST(PlgBaseTest, NumbersAndIds) {
  auto a = std::make_shared<PlgBase>();
  auto b = std::make_shared<PlgBase>();
  const uint32_t n = a->CheckDNA();
  a->SetPlugID("a");
  b->SetPlugID("b");
  EXPECT_EQ(a->PlugDNA.load(), n);
  EXPECT_NE(b->PlugDNA.load(), 0u);
  EXPECT_NE(b->PlugDNA.load(), n);
  EXPECT_EQ(a->GetPlugID(), "a");
  EXPECT_EQ(a->String(), "a");
  EXPECT_EQ(PlugText(a), "a");
}

TEST(PlgBaseTest, InputAndStatusOutputHandles) {
  auto p = std::make_shared<PlgBase>();
  p->SetPlugID("owner");
  EXPECT_FALSE(p->ReloadStatusOConf(wrapper::SuperValue()));
  EXPECT_FALSE(p->StatusOutputEx) << "nothing without a configuration";

  p->ReloadInputConf(wrapper::SuperValue(), nullptr);
  ASSERT_TRUE(p->InputEx);
  EXPECT_EQ(p->InputEx->GetInnerPlugId(), "");
  EXPECT_EQ(p->RealPlg.lock(), std::static_pointer_cast<corekit::Object>(p)) << "the record stands in as owner";
  EXPECT_EQ(p->InputEx->String(), "owner()-InnerEx");

  testing::ManualIntervals wheel;
  std::vector<std::string> calls;
  p->ReloadStatusOConf(wrapper::NewSVFromBuf(R"({"id":"out","interval":5})").first,
                       [&] { calls.push_back("tick"); }, [&] { calls.push_back("start"); },
                       [&] { calls.push_back("stop"); });
  ASSERT_TRUE(p->StatusOutputEx);
  wheel.TickAll();
  EXPECT_EQ(calls, (std::vector<std::string>{"start", "tick"}));
  p->Release();
  wheel.TickAll();
  EXPECT_EQ(calls.back(), "stop");
}

}  // namespace
}  // namespace plgbase
