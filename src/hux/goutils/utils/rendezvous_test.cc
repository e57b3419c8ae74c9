#include "hux/goutils/utils/rendezvous.h"

#include <gtest/gtest.h>

#include <string>

#include "corekit/error.h"
#include "hux/goutils/utils/runtime_testing.h"

namespace utils {
namespace {

using corekit::Millisecond;
using corekit::Second;

std::string ErrorText(const std::any& v) {
  const auto* err = std::any_cast<corekit::Error>(&v);
  return err && *err ? err->Error() : "";
}

TEST(RequestSessionTest, AnswerBeforeTheWaitIsReturnedAndTheIdIsFreeAgain) {
  auto rs = GetRequestSession("req-1");
  ASSERT_NE(rs, nullptr);
  EXPECT_EQ(GetRequestSession("req-1"), nullptr);  // still registered
  EXPECT_TRUE(DoRequestSessionResp("req-1", std::string("pong")));
  EXPECT_FALSE(DoRequestSessionResp("req-1", std::string("again")));  // only the first is taken
  std::any got = RequestSessionWaitResp(rs, 5 * Second);
  ASSERT_EQ(got.type(), typeid(std::string));
  EXPECT_EQ(std::any_cast<std::string>(got), "pong");
  EXPECT_FALSE(DoRequestSessionResp("req-1", std::string("late")));  // released
  auto again = GetRequestSession("req-1");
  ASSERT_NE(again, nullptr);
  EXPECT_TRUE(DoRequestSessionResp("req-1", int64_t{7}));
  EXPECT_EQ(std::any_cast<int64_t>(RequestSessionWaitResp(again, Second)), 7);
}

TEST(RequestSessionTest, DuplicateIdWaitsForNothing) {
  auto first = GetRequestSession("dup");
  auto second = GetRequestSession("dup");
  EXPECT_EQ(second, nullptr);
  EXPECT_EQ(ErrorText(RequestSessionWaitResp(second, kEventuallyDuration)), "获取的SESSION为空，UUID必须唯一");
  EXPECT_TRUE(DoRequestSessionResp("dup", true));
  EXPECT_TRUE(std::any_cast<bool>(RequestSessionWaitResp(first, Second)));
}

TEST(RequestSessionTest, AnswerFromAnotherThreadWakesTheWaiterAndLateAnswersAreRefused) {
  auto rs = GetRequestSession("req-2");
  std::any got;
  {
    BlockingCall requester([&] { got = RequestSessionWaitResp(rs, kEventuallyDuration); });
    EXPECT_TRUE(requester.Blocked());
    EXPECT_TRUE(DoRequestSessionResp("req-2", std::string("ok")));
  }
  ASSERT_EQ(got.type(), typeid(std::string));
  EXPECT_EQ(std::any_cast<std::string>(got), "ok");

  auto late = GetRequestSession("req-3");
  EXPECT_EQ(ErrorText(RequestSessionWaitResp(late, 5 * Millisecond)), "等待响应超时");
  EXPECT_FALSE(DoRequestSessionResp("req-3", std::string("too late")));
  EXPECT_FALSE(DoRequestSessionResp("never-registered", std::string("x")));
}

}  // namespace
}  // namespace utils
