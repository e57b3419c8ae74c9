/*
 * Checks the identity rule of the shared errors, the size units and the thread ids.
 */
#include "corekit/values.h"

#include <gtest/gtest.h>

#include <set>
#include <thread>

#include "corekit/thread_id.h"

namespace corekit {
namespace {

TEST(Values, ErrorsCompareByIdentity) {
  EXPECT_EQ(ErrUnsupported.Error(), "unsupported");
  EXPECT_EQ(ErrInvalidObject.Error(), "invalid object");
  // A copy still equals the original, while a new error with the same text does not, so code must
  // compare with the shared object and not by message.
  Error copy = ErrUnsupported;
  EXPECT_TRUE(copy == ErrUnsupported);
  EXPECT_FALSE(NewError("unsupported") == ErrUnsupported);
  EXPECT_FALSE(ErrInvalidObject == ErrUnsupported);
}

TEST(Values, SizeUnits) {
  EXPECT_EQ(KB, 1024);
  EXPECT_EQ(MB, 1024 * 1024);
  EXPECT_EQ(GB, int64_t{1} << 30);
  EXPECT_EQ(TB, int64_t{1} << 40);
}

TEST(ThreadID, StableWithinAThreadAndDistinctBetweenLiveThreads) {
  uint64_t mine = GetCurrentThreadID();
  EXPECT_NE(mine, 0u);
  EXPECT_EQ(GetCurrentThreadID(), mine);
  uint64_t other = 0;
  // The id is read only after join, so the plain variable needs no lock.
  std::thread t([&other] { other = GetCurrentThreadID(); });
  t.join();
  EXPECT_NE(other, 0u);
  EXPECT_NE(other, mine);
}

}  // namespace
}  // namespace corekit
