#include "platform/netio/conn_cap.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <vector>

namespace netio {
namespace {

int NewSocket() { return ::socket(AF_INET, SOCK_STREAM, 0); }

TEST(ConnCap, AdmitsUpToItsCapAndCountsOnlyConnectionsStillOpen) {
  corekit::ScopedTestClock clock;
  ConnCap cap(2);
  const int a = NewSocket(), b = NewSocket(), c = NewSocket();
  EXPECT_TRUE(cap.Admit(a));
  EXPECT_TRUE(cap.Admit(b));
  EXPECT_FALSE(cap.Admit(c)) << "the cap is reached";
  ::close(b);
  EXPECT_FALSE(cap.Admit(c)) << "looked over a moment ago: refused without a look";
  clock.Advance(corekit::Second);
  EXPECT_TRUE(cap.Admit(c)) << "a closed one left room";
  EXPECT_EQ(cap.Live(), 2);
  // a's number comes back for another socket: the one admitted is gone.
  ::close(a);
  const int again = NewSocket();
  ASSERT_EQ(again, a);
  clock.Advance(corekit::Second);
  EXPECT_TRUE(cap.Admit(again));
  EXPECT_EQ(cap.Live(), 2);
  EXPECT_EQ(cap.Refused(), 2);
  ::close(again);
  ::close(c);
  EXPECT_EQ(cap.Live(), 0);
}

TEST(ConnCap, RefusesTheProcesssLastDescriptorsWhateverTheCap) {
  ConnCap cap(1 << 30);
  const int s = NewSocket();
  struct Row {
    const char* name;
    int64_t number;
    bool admitted;
  } rows[] = {
      {"below the reserve", FileLimit() - ReservedFiles() - 1, true},
      {"first of the reserve", FileLimit() - ReservedFiles(), false},
      {"last descriptor", FileLimit() - 1, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const int fd = ::dup2(s, static_cast<int>(row.number));
    ASSERT_EQ(fd, row.number);
    EXPECT_EQ(cap.Admit(fd), row.admitted);
    ::close(fd);
  }
  EXPECT_FALSE(cap.Admit(-1));
  ::close(s);
}

TEST(ConnCap, RefusalsAreReportedOnceAMinute) {
  corekit::ScopedTestClock clock;
  ConnCap cap(1);
  const int a = NewSocket(), b = NewSocket();
  ASSERT_TRUE(cap.Admit(a));
  EXPECT_EQ(cap.DueRefusals(), 0);
  EXPECT_FALSE(cap.Admit(b));
  EXPECT_EQ(cap.DueRefusals(), 1);
  for (int i = 0; i < 5; i++) EXPECT_FALSE(cap.Admit(b));
  EXPECT_EQ(cap.DueRefusals(), 0);
  clock.Advance(corekit::Minute);
  EXPECT_EQ(cap.DueRefusals(), 5);
  ::close(a);
  ::close(b);
}

TEST(ConnCap, DefaultsLeaveTheReserveAndRoomForOtherListeners) {
  EXPECT_EQ(RaiseFileLimit(), FileLimit());
  EXPECT_GE(ReservedFiles(), 32);
  EXPECT_LT(DefaultConnCap(), FileLimit() - ReservedFiles());
  EXPECT_EQ(ConnCap(0).Cap(), DefaultConnCap());
  EXPECT_EQ(ConnCap(7).Cap(), 7);
}

}  // namespace
}  // namespace netio
