#include "corekit/multilog/multi_file.h"

#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "corekit/files_testing.h"
#include "corekit/grouptask/group_task.h"
#include "corekit/io_errors.h"
#include "corekit/multilog/log.h"
#include "corekit/tasks/patrol_task.h"
#include "corekit/tasks/test_waits.h"

namespace multilog {
namespace {

// Returns once every command queued to the process-wide patrol before has
// been applied.
void SyncPatrol() {
  auto applied = std::make_shared<std::promise<void>>();  // held by the call too, should the wait give up
  ASSERT_FALSE(tasks::DefaultPatrolTask()->AddTaskOnceA1([applied](const std::any&) { applied->set_value(); }, {}));
  ASSERT_EQ(applied->get_future().wait_for(tasks::kEventually), std::future_status::ready);
}

TEST(MultiFileTest, EmptyRegistryClosesAtOnce) {
  MultiFile registry;
  registry.Close();
  EXPECT_TRUE(registry.lstMap.empty());
}

TEST(MultiFileTest, ClosingWritersDropsTheirEntriesAndFlushesTheirFiles) {
  const std::string session = "multilog-test-session";
  std::atomic<int> patrolRuns{0};
  ASSERT_FALSE(tasks::DefaultPatrolTask()->AddTask(session, 0,
                                                   [&](const std::any&, const corekit::Args&) { patrolRuns++; }));
  std::atomic<bool> ran{false};
  ASSERT_FALSE(grouptask::DefaultGroupTask()->PostTaskFunc(session, [&] { ran = true; }));
  ASSERT_TRUE(tasks::Eventually([&] { return ran.load() && patrolRuns.load() > 0; }));

  corekit::TempDir dir;
  auto w = std::make_shared<SingleCacheFileWriter>();
  w->sessionid = session;
  w->cachefile = std::make_shared<corekit::CacheFile>();
  w->cachefile->fh = std::fopen((dir / "w.log").c_str(), "wb");
  w->cachefile->fw = std::make_unique<std::string>("last lines");
  w->closeWg.Add(1);  // a write still in progress

  MultiFile registry;
  registry.lstMap.emplace("w", w);
  std::thread closer([&] { registry.Close(); });
  EXPECT_TRUE(tasks::Eventually([&] { return w->closedflag.load() == 1; }));
  EXPECT_NE(w->cachefile->fh, nullptr) << "closing waits for the pending write";
  w->closeWg.Done();
  closer.join();

  EXPECT_TRUE(registry.lstMap.empty());
  EXPECT_EQ(w->cachefile->fh, nullptr);
  EXPECT_EQ(grouptask::DefaultGroupTask()->GroupStatus(session), "NULL");
  // The patrol entry is gone once its delete command is applied: passes
  // made after that, seen by a probe entry, no longer run it.
  SyncPatrol();
  const int after = patrolRuns.load();
  std::atomic<int> probeRuns{0};
  const std::string probe = session + "-probe";
  ASSERT_FALSE(tasks::DefaultPatrolTask()->AddTask(probe, 0, [&](const std::any&, const corekit::Args&) { probeRuns++; }));
  EXPECT_TRUE(tasks::Eventually([&] { return probeRuns.load() >= 2; }));
  ASSERT_FALSE(tasks::DefaultPatrolTask()->DelTask(probe));
  SyncPatrol();
  EXPECT_EQ(patrolRuns.load(), after);

  EXPECT_EQ(w->Close(), corekit::ErrClosedPipe) << "a second close does nothing";
}

TEST(LogTest, DefaultLogHasItsOwnHubAndMakesEmptyRecords) {
  Log& log = DefaultLog();
  EXPECT_EQ(&log, &DefaultLog());
  ASSERT_TRUE(log.hub);
  auto rec = log.newRecord();
  EXPECT_EQ(rec->Level, 0);
  EXPECT_TRUE(rec->CreatedTime.IsZero());
  EXPECT_FALSE(rec->Msg.has_value());
}

}  // namespace
}  // namespace multilog
