#include "corekit/grouptask/group_task_channel.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "corekit/clock.h"

namespace grouptask {
namespace {

std::string Repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

TEST(GroupTaskChannelTest, IDTextByKind) {
  std::atomic<int32_t> cnt{0};
  groupTaskChannel g(4, &cnt);
  struct Row {
    const char* name;
    std::any id;
    std::string want;
  } rows[] = {
      {"unset", std::any(), "NIL"},
      {"signed", int64_t{-42}, "-42"},
      {"unsigned", uint64_t{42}, "42"},
      {"float", 1.5, "1.5"},
      {"text", std::string("node-1"), "node-1"},
      {"long text", std::string(70, 'x'), std::string(64, 'x')},
      {"wide text", std::string(30, 'x') + Repeat("中", 40), std::string(30, 'x') + Repeat("中", 34)},
      {"flag", true, "bool:true"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    g.id = row.id;
    EXPECT_EQ(g.IDText(), row.want);
  }
  EXPECT_EQ(cnt.load(), 1);
}

TEST(GroupTaskChannelTest, StatusTextsShowCountsTimesAndCallStacks) {
  setenv("TZ", "UTC", 1);
  tzset();
  corekit::ScopedTestClock clock(corekit::Time::Date(2024, 3, 4, 5, 6, 7, 0, corekit::Zone::UTC()));
  std::atomic<int32_t> cnt{0};
  groupTaskChannel g(1, &cnt);
  g.reset(std::string("job"));
  EXPECT_EQ(g.String(), R"({"id":"job","current-work-n":"0/1","remain":0,"push-err-n":0})");
  EXPECT_EQ(g.StatusString(),
            "id: job\nlast_exec_start_t:  (0 ms)\nlast_activity:2024-03-04 05:06:07\n"
            "work: [0], 0/1(max)\ntask: 0 (remain), 0(push fail)\ntagstr:\n");

  auto rec = std::make_shared<groupTaskRec>();
  rec->CallStack = "at poster";
  ASSERT_FALSE(g.push(g.id, rec));
  auto refused = std::make_shared<groupTaskRec>();
  refused->CallStack = "at second poster";
  EXPECT_EQ(g.push(g.id, refused).Error(), "队列[job]超过堆积数量[1]！");
  ASSERT_TRUE(g.tryClaim());
  EXPECT_FALSE(g.tryClaim());
  g.markExecStart(77);
  g.task_current_busy_cnt = 1;
  clock.Advance(1500 * corekit::Millisecond);
  EXPECT_TRUE(g.claimTaken());
  EXPECT_EQ(g.StatusString(),
            "id: job\nlastgoid:77\nlast_exec_start_t: 2024-03-04 05:06:07 (1500 ms)\n"
            "last_activity:2024-03-04 05:06:07\nwork: [1], 1/1(max)\ntask: 1 (remain), 1(push fail)\n"
            "tagstr:\nlast_push_fail_callstack:at second poster\nlast_push_callstack:at poster\n");
  EXPECT_EQ(g.String(), R"({"id":"job","current-work-n":"1/1","remain":1,"push-err-n":1})");

  // A withdrawn record is skipped by the run; the taken one no longer
  // withdraws.
  EXPECT_EQ(g.pop(), rec);
  EXPECT_FALSE(g.withdraw(*rec));
  auto late = std::make_shared<groupTaskRec>();
  ASSERT_FALSE(g.push(g.id, late));
  EXPECT_TRUE(g.withdraw(*late));
  EXPECT_EQ(g.queue_size.load(), 0);
  EXPECT_EQ(g.pop(), nullptr);
  g.task_current_busy_cnt = 0;
  g.endWork();
  EXPECT_EQ(g.GetBusyDuration(), 0);
  EXPECT_FALSE(g.claimTaken());

  g.closeflag = 1;
  EXPECT_EQ(g.push(g.id, late).Error(), "队列[job]被标记为不可用,请重新进行压入！");
  unsetenv("TZ");
  tzset();
}

}  // namespace
}  // namespace grouptask
