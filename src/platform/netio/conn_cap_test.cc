/*
 * Exercises connection admission with real descriptors, since the budget recognizes an open
 * connection by what fstat tells of its number. The budget, the file limit and the default cap
 * belong to the whole process, so a test that changes one must put it back. Tests that depend on
 * the interval between looks or reports move a test clock instead of sleeping. The fixture sets a
 * small limit so that shares can be filled with a few hundred descriptors.
 */
#include "platform/netio/conn_cap.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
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
  // Passes the 200 ms between looks, so the next refusal at the cap first drops closed
  // connections.
  clock.Advance(corekit::Second);
  EXPECT_TRUE(cap.Admit(c)) << "a closed one left room";
  EXPECT_EQ(cap.Live(), 2);
  // a's number comes back for another socket: the one admitted is gone.
  ::close(a);
  const int again = NewSocket();
  ASSERT_EQ(again, a);
  clock.Advance(corekit::Second);
  // Admit drops the old entry under this number before it checks the cap: the count falls from 2
  // to 1, which leaves room.
  EXPECT_TRUE(cap.Admit(again));
  EXPECT_EQ(cap.Live(), 2);
  EXPECT_EQ(cap.Refused(), 2);
  ::close(again);
  ::close(c);
  // Live looks at every connection whatever the time, so the clock need not move.
  EXPECT_EQ(cap.Live(), 0);
}

TEST(ConnCap, RefusesTheProcesssLastDescriptorsWhateverTheCap) {
  ConnCap cap(1 << 30);
  const int s = NewSocket();
  struct Row {
    const char* name;
    // With a limit of 1024 the reserve is 102: 921 is the last number admitted and 922 the first
    // refused.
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
  // Within the minute the five refusals are held back, not lost; the call after it returns them
  // together.
  EXPECT_EQ(cap.DueRefusals(), 0);
  clock.Advance(corekit::Minute);
  EXPECT_EQ(cap.DueRefusals(), 5);
  ::close(a);
  ::close(b);
}

TEST(ConnCap, DefaultsLeaveTheReserveAndTheCapSetWhenLower) {
  EXPECT_EQ(RaiseFileLimit(), FileLimit());
  EXPECT_GE(ReservedFiles(), 32);
  EXPECT_EQ(ConnRoom(), FileLimit() - ReservedFiles());
  ConnCap share(0);
  EXPECT_LT(share.Cap(), ConnRoom() - ControlRoom());
  ConnCap small(7), big(1 << 30);
  EXPECT_EQ(small.Cap(), 7);
  // Shares are worked out on each call and three listeners exist by now, so both caps are a third
  // of what is shared out.
  EXPECT_EQ(big.Cap(), share.Cap()) << "never past the share";
  SetDefaultConnCap(5);
  EXPECT_EQ(share.Cap(), 5);
  EXPECT_EQ(small.Cap(), 7) << "its own cap rules";
  // The default outlives the test and would cap the listeners of later ones at 5.
  SetDefaultConnCap(0);
}

// A process with room for 360 accepted connections: the control ports keep
// 22, the listeners divide 338 less an eighth held back.
class ConnBudget : public ::testing::Test {
 protected:
  void SetUp() override { SetFileLimit(400); }
  void TearDown() override {
    for (int fd : fds_) ::close(fd);
    ::close(sock_);
    RaiseFileLimit();
  }
  // Admits up to n connections of fresh descriptors; how many it took.
  int64_t fill(ConnCap& cap, int64_t n) {
    int64_t took = 0;
    for (int64_t i = 0; i < n; i++) {
      const int fd = ::dup(sock_);
      if (fd < 0) break;
      // Refused descriptors stay open as well. Their numbers must stay below 360, or Admit would
      // refuse by number and not by share.
      fds_.push_back(fd);
      took += cap.Admit(fd) ? 1 : 0;
    }
    return took;
  }
  int sock_ = NewSocket();
  std::vector<int> fds_;
};

TEST_F(ConnBudget, FullListenersLeaveEveryOtherShareAndTheControlRoom) {
  ASSERT_EQ(ConnRoom(), 360);
  ASSERT_EQ(ControlRoom(), 22);
  struct Row {
    int listeners;
    // 338 less its eighth, 42, leaves 296: 148 each for two listeners, 98 each for three.
    int64_t share;
  } rows[] = {{2, 148}, {3, 98}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.listeners);
    ConnCap control(0, ShareKind::kControl);
    std::vector<std::unique_ptr<ConnCap>> full;
    for (int i = 0; i < row.listeners; i++) full.push_back(std::make_unique<ConnCap>());
    for (auto& c : full) {
      EXPECT_EQ(c->Cap(), row.share);
      EXPECT_EQ(fill(*c, row.share + 5), row.share) << "each takes its share and no more";
    }
    EXPECT_EQ(control.Cap(), ControlRoom());
    EXPECT_EQ(fill(control, 5), 5) << "the control port keeps its room";
    ConnCap later;
    EXPECT_LT(later.Cap(), row.share) << "a listener that starts later takes a share of the room";
    EXPECT_EQ(fill(later, 5), 5) << "and finds it free";
    // The newcomer lowered the others' cap, from 148 to 98 in the first row, while they still hold
    // 148.
    EXPECT_EQ(fill(*full[0], 1), 0) << "the full ones take nothing from it";
    for (int fd : fds_) ::close(fd);
    // Keeps TearDown from closing these numbers a second time.
    fds_.clear();
  }
}

TEST_F(ConnBudget, StationsAndRoversKeepTheirPartsOfAShare) {
  ConnCap caster;
  const int64_t cap = caster.Cap();
  // A lone listener's share is 296, so stations get 37 and rovers 259.
  const int64_t stations = cap / 8;
  ASSERT_EQ(fill(caster, cap), cap);
  auto told = [&](size_t from, int64_t n, ConnKind k) {
    int64_t ok = 0;
    for (size_t i = from; i < from + static_cast<size_t>(n); i++) ok += AdmitKind(fds_[i], k) ? 1 : 0;
    return ok;
  };
  EXPECT_EQ(told(0, cap - stations, ConnKind::kRover), cap - stations);
  // The refused connection stays admitted without a kind, so it can be the first one told as a
  // station below.
  EXPECT_FALSE(AdmitKind(fds_[cap - stations], ConnKind::kRover)) << "rovers hold their part";
  EXPECT_EQ(told(cap - stations, stations, ConnKind::kStation), stations) << "the stations' part is theirs";
  EXPECT_TRUE(AdmitKind(fds_[0], ConnKind::kStation)) << "one counted already passes";
  // A rover leaves: its number comes back for a rover that takes its place.
  ::close(fds_[0]);
  const int again = ::dup(sock_);
  ASSERT_EQ(again, fds_[0]);
  // Every descriptor here is a dup of one socket, so fstat cannot tell the new connection from the
  // old. Admit clears the old entry by its number, which also frees a rover's place.
  EXPECT_TRUE(caster.Admit(again));
  EXPECT_TRUE(AdmitKind(again, ConnKind::kRover));
  EXPECT_TRUE(AdmitKind(sock_, ConnKind::kRover)) << "no listener admitted it";
  // The one refusal came from AdmitKind, which counts it against the listener that admitted the
  // connection.
  EXPECT_EQ(caster.Refused(), 1);
}

}  // namespace
}  // namespace netio
