/*
 * Drives the gate with made-up steady-clock times, so an hour's window passes without waiting. The
 * fixture's write callback stores the kind and the note in a numbered file, and the tests then
 * read the files back to check counts and notes exactly.
 */
#include "corekit/dump_gate.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <vector>

#include "corekit/clock.h"
#include "corekit/files.h"
#include "corekit/files_testing.h"
#include "corekit/format.h"

namespace corekit {
namespace {

using Clock = DumpGate::Clock;

// Files named 1.log, 2.log ... in a temp dir, each holding its kind and note.
class DumpGateTest : public ::testing::Test {
 protected:
  bool pass(const std::string& kind, Clock::time_point at) {
    return gate_.Pass(
        kind,
        [&](const std::string& note) {
          std::string name = dir_ / Sprintf("%d.log", static_cast<int64_t>(files_.size() + 1));
          EXPECT_FALSE(RewriteFile(name, kind + "\r\n" + note));
          files_.push_back(name);
          return name;
        },
        at);
  }
  std::string content(size_t i) { return ReadFile(files_.at(i)).first; }

  TempDir dir_;
  DumpGate gate_;
  std::vector<std::string> files_;
  // A year past the clock's epoch, where a new gate's refill time starts. The first call moves the
  // refill time here, and the cap keeps the allowance at 20.
  const Clock::time_point t0_ = Clock::time_point() + std::chrono::hours(24 * 365);
};

TEST_F(DumpGateTest, AStormOfOneFailureWritesOneFileWithItsCount) {
  // The count line is stamped from Now(), not from the time handed to Pass, so that clock is
  // pinned separately.
  ScopedTestClock clock(Time::Date(2024, 11, 3, 9, 8, 7, 0, Zone::Local()));
  EXPECT_TRUE(pass("boom", t0_));
  for (int i = 0; i < 999; i++) EXPECT_FALSE(pass("boom", t0_ + std::chrono::milliseconds(i)));
  ASSERT_EQ(files_.size(), 1u);
  // One first failure and 999 repeats make 1000, padded to ten places. The blank line comes from
  // the file's closing line break followed by the count line's leading one.
  EXPECT_EQ(content(0), "boom\r\n\r\n[2024-11-03 09:08:07]同一异常共出现      1000次\r\n");

  EXPECT_TRUE(pass("other", t0_));
  EXPECT_EQ(content(1), "other\r\n");
  // An hour on, the same failure starts a file of its own again.
  EXPECT_TRUE(pass("boom", t0_ + DumpGate::kKindWindow));
  EXPECT_EQ(files_.size(), 3u);
}

TEST_F(DumpGateTest, NewFilesAreBoundedAndTheNextOneCountsTheFailuresWithout) {
  for (int i = 0; i < DumpGate::kBurst; i++) EXPECT_TRUE(pass(Sprintf("kind %d", int64_t{i}), t0_));
  for (int i = 0; i < 7; i++) EXPECT_FALSE(pass(Sprintf("more %d", int64_t{i}), t0_));
  EXPECT_EQ(files_.size(), size_t{DumpGate::kBurst});
  // One file's worth of allowance comes back in an hour / kBurst.
  const auto step = std::chrono::seconds(DumpGate::kKindWindow) / DumpGate::kBurst;
  // A step is 180 seconds, so half of it restores only 0.5 of a file. This refusal is the eighth,
  // after the seven above, which the note below reports.
  EXPECT_FALSE(pass("late", t0_ + step / 2));
  // The extra second keeps rounding in the two partial refills from leaving the allowance just
  // under 1.
  const Clock::time_point refilled = t0_ + step + std::chrono::seconds(1);
  EXPECT_TRUE(pass("later", refilled));
  EXPECT_EQ(content(DumpGate::kBurst), "later\r\n此前另有8次异常因转储文件过多没有记录\r\n");
  EXPECT_FALSE(pass("again", refilled));

  gate_.Reset();
  EXPECT_TRUE(pass("again", refilled));
  // The refusal before Reset would have been noted here had its count not been cleared.
  EXPECT_EQ(content(DumpGate::kBurst + 1), "again\r\n");
}

TEST_F(DumpGateTest, AFailureWhoseFileIsGoneOrWasNotWrittenGetsANewOne) {
  EXPECT_TRUE(pass("boom", t0_));
  ASSERT_EQ(::unlink(files_[0].c_str()), 0);
  EXPECT_TRUE(pass("boom", t0_));
  EXPECT_EQ(files_.size(), 2u);

  int tries = 0;
  auto unwritten = [&](const std::string&) {
    tries++;
    return std::string();
  };
  EXPECT_TRUE(gate_.Pass("lost", unwritten, t0_));
  EXPECT_TRUE(gate_.Pass("lost", unwritten, t0_));
  EXPECT_EQ(tries, 2);
}

TEST_F(DumpGateTest, KindsAreToldApartByTheStartOfTheirText) {
  const std::string head(1024, 'k');
  EXPECT_TRUE(pass(head + "1", t0_));
  EXPECT_FALSE(pass(head + "2", t0_));
  // 1023 bytes make a different key, whereas the two texts above differ only past byte 1024.
  EXPECT_TRUE(pass(head.substr(1), t0_));
}

}  // namespace
}  // namespace corekit
