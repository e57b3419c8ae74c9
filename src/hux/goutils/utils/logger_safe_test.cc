/*
 * Drives a SafeLogger through writers that keep the records they are handed, and checks what
 * arrives, in which order and what is counted. A gate holds the writer thread inside LogWrite
 * where a test needs a known number of records behind it; opening the gate lets them through. Most
 * checks follow Close, since it returns only when the queue is written out and the writer thread
 * joined, so the counts no longer move. Checks made while the thread still runs poll with
 * Eventually instead.
 */
#include "hux/goutils/utils/logger_safe.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <stdexcept>
#include <vector>

#include "corekit/files_testing.h"
#include "hux/goutils/utils/panic_handler.h"
#include "hux/goutils/utils/runtime_testing.h"

namespace utils {
namespace {

// Keeps what it is handed; can hold the writer thread at a gate and fail
// on the message "boom" when told to.
class CaptureWriter : public ILogWriter {
 public:
  // Runs on the logger's writer thread. The flag is set before the gate, so a test can see that
  // the thread has arrived and is held. The mutex is taken only after the gate, so Count stays
  // callable meanwhile.
  void LogWrite(const LogRecordPtr& rec) override {
    entered.store(true);
    if (gate) gate->Pass();
    if (failOnBoom && rec->Msg == "boom") throw std::runtime_error("writer failed");
    std::lock_guard lock(mu);
    recs.push_back(rec);
  }
  void Close() override { closed.store(true); }

  std::vector<LogRecordPtr> Records() {
    std::lock_guard lock(mu);
    return recs;
  }
  size_t Count() { return Records().size(); }

  Gate* gate = nullptr;
  bool failOnBoom = false;
  std::atomic<bool> entered{false};
  std::atomic<bool> closed{false};

 private:
  std::mutex mu;
  std::vector<LogRecordPtr> recs;
};

TEST(SafeLogger, RecordsCarryLevelTypeSourceAndMessage) {
  auto logger = NewSafeLogger(1024);
  auto w = std::make_shared<CaptureWriter>();
  logger->AddWriter(w);
  // Has to stay directly above the Info call, whose line number the Source check expects.
  const int line = __LINE__ + 1;
  logger->Info("ready", 1, 2);
  logger->Errf("n=%d", 7);
  logger->WarnTypef("plugs", "w%s", "x");
  logger->Msgf("p1", 3, 1, "trace");
  logger->Debug(5);
  logger->LogMsgRaw("raw", "\x01\x02", "got %d bytes", 2);
  logger->Close();
  auto recs = w->Records();
  ASSERT_EQ(recs.size(), 6u);
  // Operands are joined with a space only where neither neighbour is a string: none between
  // "ready" and 1, one between 1 and 2.
  EXPECT_EQ(recs[0]->Msg, "ready1 2");
  EXPECT_EQ(recs[0]->Level, LogLevelInfo);
  EXPECT_EQ(recs[0]->Source,
            "hux/goutils/utils/utils::{anonymous}::SafeLogger_RecordsCarryLevelTypeSourceAndMessage_Test::TestBody:" +
                std::to_string(line));
  EXPECT_EQ(recs[1]->Msg, "n=7");
  EXPECT_EQ(recs[1]->Level, LogLevelError);
  EXPECT_EQ(recs[2]->Typestr, "plugs");
  EXPECT_EQ(recs[2]->Msg, "wx");
  EXPECT_EQ(recs[3]->Level, 3);
  EXPECT_EQ(recs[3]->Typestr, "p1");
  EXPECT_EQ(recs[4]->Msg, "5");
  EXPECT_EQ(recs[5]->Msg, "got 2 bytes");
  EXPECT_EQ(recs[5]->Buf, "\x01\x02");
  EXPECT_EQ(recs[5]->Source, "");
  EXPECT_TRUE(w->closed.load());
}

TEST(SafeLogger, FullQueueDropsWithOneNotice) {
  Gate gate;
  auto logger = NewSafeLogger(1024);
  auto w = std::make_shared<CaptureWriter>();
  w->gate = &gate;
  logger->AddWriter(w);
  logger->Info("first");
  // Without this wait "first" could still take one of the 1024 places, and the loop below would
  // overflow the queue early.
  ASSERT_TRUE(Eventually([&] { return w->entered.load(); }));
  for (int i = 0; i < 1024; i++) logger->Infof("queued %d", i);
  testing::internal::CaptureStderr();
  logger->Info("dropped");
  logger->Info("dropped too");
  std::string notice = testing::internal::GetCapturedStderr();
  EXPECT_NE(notice.find("]日志堆积[1024]已经满了, 最大缓存数量[1024], 压入日志将被忽略, 当前日志执行:"
                        "utils::(anonymous namespace)::CaptureWriter, 耗时:"),
            std::string::npos)
      << notice;
  // Searches again from one past the first hit, so a second notice would be found.
  EXPECT_EQ(notice.find("日志堆积", notice.find("日志堆积") + 1), std::string::npos) << "one notice only";
  // The 1025 accepted are "first", now with the writer, plus the 1024 queued; the two dropped
  // records count only as failures.
  EXPECT_EQ(logger->Status(), "writer num:1, cache:1024, push:1025, push fail:2");
  gate.Open();
  logger->Close();
  EXPECT_EQ(w->Count(), 1025u);
}

// An unbounded logger whose writer waits at a gate, with records "r0" ...
// queued behind it.
struct HeldLogger {
  explicit HeldLogger(int queued) {
    w->gate = &gate;
    logger->AddWriter(w);
    for (int i = 0; i < queued; i++) logger->Infof("r%d", i);
  }
  // Declared first and so destroyed last: the writer thread may use the gate as long as the logger
  // lives.
  Gate gate;
  std::shared_ptr<SafeLogger> logger = NewSafeLogger(0);
  std::shared_ptr<CaptureWriter> w = std::make_shared<CaptureWriter>();
};

TEST(SafeLogger, CloseWritesWhatIsQueuedThenClosesWriters) {
  HeldLogger held(100);
  auto& [gate, logger, w] = held;
  // Close joins the writer thread, which waits at the gate; called on this thread before Open it
  // would never return.
  std::thread closer([&] { logger->Close(); });
  gate.Open();
  closer.join();
  auto recs = w->Records();
  ASSERT_EQ(recs.size(), 100u);
  EXPECT_EQ(recs.back()->Msg, "r99");
  EXPECT_TRUE(w->closed.load());
  logger->Info("after close");
  EXPECT_EQ(w->Count(), 100u);
}

TEST(SafeLogger, AfterQueuedRunsOnceTheRecordsBeforeItAreWritten) {
  HeldLogger held(10);
  auto& [gate, logger, w] = held;
  std::atomic<size_t> seen{SIZE_MAX};
  // Count is read on the writer thread when the function's turn comes. "after" is queued behind
  // it, so it sees 10 records and not 11.
  logger->AfterQueued([&] { seen.store(w->Count()); });
  logger->Info("after");
  gate.Open();
  logger->Close();
  EXPECT_EQ(seen.load(), 10u);
  EXPECT_EQ(w->Count(), 11u);
  std::atomic<bool> ran{false};
  logger->AfterQueued([&] { ran.store(true); });
  EXPECT_TRUE(ran.load()) << "after Close it runs at once";
}

TEST(SafeLogger, FailingWriterLosesOnlyThatRecord) {
  corekit::TempDir dir;
  std::string oldDump = DumpDirectory();
  // Applies to the whole process, so the old directory is put back once Close has ended the writer
  // thread.
  SetDumpDirectory(dir.path() + "/");
  auto logger = NewSafeLogger(1024);
  auto failing = std::make_shared<CaptureWriter>();
  auto other = std::make_shared<CaptureWriter>();
  failing->failOnBoom = true;
  logger->AddWriter(failing);
  logger->AddWriter(other);
  testing::internal::CaptureStdout();
  logger->Info("boom");
  logger->Info("after");
  logger->Close();
  testing::internal::GetCapturedStdout();
  SetDumpDirectory(oldDump);
  // The throw comes before the record is kept, so "boom" is missing here, while the other writer
  // still gets both records.
  ASSERT_EQ(failing->Count(), 1u);
  EXPECT_EQ(failing->Records()[0]->Msg, "after");
  EXPECT_EQ(other->Count(), 2u);
}

TEST(SafeLogger, RemovedWriterGetsNoMore) {
  auto logger = NewSafeLogger(1024);
  auto a = std::make_shared<CaptureWriter>();
  auto b = std::make_shared<CaptureWriter>();
  logger->AddWriter(a);
  logger->AddWriter(b);
  logger->Info("both");
  // Waiting on b is enough as long as a stands ahead of it in the list: a has then had the record
  // too.
  ASSERT_TRUE(Eventually([&] { return b->Count() == 1; }));
  logger->RemoveWriter(a);
  logger->Info("b only");
  logger->Close();
  EXPECT_EQ(a->Count(), 1u);
  EXPECT_EQ(b->Count(), 2u);
  // Removal does not close a writer, and Close reaches only those still listed.
  EXPECT_FALSE(a->closed.load());
  EXPECT_EQ(logger->Status(), "writer num:1, cache:0, push:2, push fail:0");
}

}  // namespace
}  // namespace utils
