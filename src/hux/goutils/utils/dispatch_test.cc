#include "hux/goutils/utils/dispatch.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>

namespace utils {
namespace {

TEST(DispatchTest, CallsEveryListenerOnce) {
  auto d = NewDispatch(std::string("req"));
  EXPECT_EQ(d->Dispatch(std::any(), {}), 0);
  std::atomic<int> calls{0};
  for (int64_t id = 0; id < 3; id++) {
    d->AddListener(id, [&](const std::any& sender, const corekit::Args& args) {
      EXPECT_EQ(std::any_cast<std::string>(sender), "me");
      EXPECT_EQ(args.size(), 1u);
      calls++;
    });
  }
  d->AddListener(int64_t{2}, [&](const std::any&, const corekit::Args&) { calls += 10; });  // replaces
  EXPECT_EQ(d->Count(), 3);
  EXPECT_EQ(d->Dispatch(std::string("me"), corekit::MakeArgs(1)), 3);
  EXPECT_EQ(calls.load(), 12);
  EXPECT_TRUE(d->RemoveListener(int64_t{0}));
  EXPECT_FALSE(d->RemoveListener(int64_t{0}));
  EXPECT_EQ(d->Count(), 2);
  EXPECT_EQ(DefaultDispatchList().lst.Count(), 0);
}

}  // namespace
}  // namespace utils
