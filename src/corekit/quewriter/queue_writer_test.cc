#include "corekit/quewriter/queue_writer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "corekit/io_errors.h"
#include "corekit/tasks/test_waits.h"

namespace quewriter {
namespace {

using tasks::Gate;
using tasks::Eventually;

// Records what it is given; optionally held by a gate; fails on "bad".
class Sink : public Writer {
 public:
  explicit Sink(Gate* gate = nullptr) : gate_(gate) {}
  std::pair<int64_t, corekit::Error> Write(std::string_view data) override {
    entered++;
    if (gate_) gate_->Pass();
    std::lock_guard lk(mu_);
    got_.emplace_back(data);
    if (data == "bad") return {0, corekit::NewError("sink failed")};
    return {static_cast<int64_t>(data.size()), {}};
  }
  std::vector<std::string> Got() {
    std::lock_guard lk(mu_);
    return got_;
  }
  std::atomic<int> entered{0};

 private:
  Gate* gate_;
  std::mutex mu_;
  std::vector<std::string> got_;
};

TEST(QueueWriterTest, ChunksReachTheSinkInOrderAndEachResultIsReported) {
  std::vector<std::string> reports;  // writer thread only, until Wait
  auto sink = std::make_shared<Sink>();
  auto qw = NewQueueWriter(sink, 16);
  qw->OnAfterWrite = [&](std::string_view chunk, int64_t n, const corekit::Error& err) {
    reports.push_back(std::string(chunk) + ":" + std::to_string(n) + ":" + err.Error());
  };
  EXPECT_EQ(qw->Write(""), (std::pair<int64_t, corekit::Error>{0, {}}));
  std::string buf = "one";
  EXPECT_EQ(qw->Write(buf).first, 3);
  buf = "xxx";  // the writer copied the data
  EXPECT_EQ(qw->Write("bad").first, 3);
  EXPECT_EQ(qw->Write("three").first, 5);
  ASSERT_TRUE(Eventually([&] { return sink->Got().size() == 3; }));
  EXPECT_FALSE(qw->Close());
  qw->Wait();
  EXPECT_EQ(sink->Got(), (std::vector<std::string>{"one", "bad", "three"}));
  EXPECT_EQ(reports, (std::vector<std::string>{"one:3:", "bad:0:sink failed", "three:5:"}))
      << "a sink error does not stop the writer";
  EXPECT_EQ(qw->DroppedBytes(), 3) << "the failing sink took none of bad";
}

TEST(QueueWriterTest, BlockedSinkFillsTheQueueAndCloseDropsTheRest) {
  Gate gate;
  auto sink = std::make_shared<Sink>(&gate);
  auto qw = NewQueueWriter(sink, 2);
  EXPECT_EQ(qw->Write("a").first, 1);
  ASSERT_TRUE(Eventually([&] { return sink->entered.load() == 1; }));  // "a" being written
  EXPECT_EQ(qw->Write("b").first, 1);
  EXPECT_EQ(qw->Write("c").first, 1);
  auto [n, err] = qw->Write("d");
  EXPECT_EQ(n, -1);
  EXPECT_EQ(err.Error(), "QueueWriter:push to chan timeout!");

  corekit::Error closeErr = qw->Close();
  ASSERT_TRUE(closeErr);
  EXPECT_EQ(closeErr.Error(), "push to chan timeout!");
  EXPECT_FALSE(qw->Close()) << "a second Close does nothing";
  auto [n2, err2] = qw->Write("e");
  EXPECT_EQ(n2, -1);
  EXPECT_EQ(err2, corekit::ErrClosedPipe);
  EXPECT_EQ(err2.Error(), "io: read/write on closed pipe");
  gate.Open();
  qw->Wait();  // at the first idle second after the queued chunks were dropped
  EXPECT_EQ(sink->Got(), (std::vector<std::string>{"a"}));
  EXPECT_EQ(qw->DroppedBytes(), 2) << "the queued b and c; d was never queued";
}

// The owner of a writer whose sink never returns is not held by it: the
// destructor returns, and the thread ends on its own once the sink does.
TEST(QueueWriterTest, DestructionDoesNotWaitForABlockedSink) {
  Gate gate;
  auto sink = std::make_shared<Sink>(&gate);
  auto qw = NewQueueWriter(sink, 16);
  int reports = 0;  // not touched once the writer is gone
  qw->OnAfterWrite = [&](std::string_view, int64_t, const corekit::Error&) { reports++; };
  EXPECT_EQ(qw->Write("a").first, 1);
  EXPECT_EQ(qw->Write("b").first, 1);
  ASSERT_TRUE(Eventually([&] { return sink->entered.load() == 1; }));
  std::atomic<bool> destroyed{false};
  std::thread owner([&] {
    qw.reset();
    destroyed = true;
  });
  EXPECT_TRUE(Eventually([&] { return destroyed.load(); }));
  EXPECT_TRUE(sink->Got().empty()) << "the sink is still blocked";
  gate.Open();
  owner.join();
  EXPECT_TRUE(Eventually([&] { return sink.use_count() == 1; })) << "the thread lets the sink go when it ends";
  EXPECT_EQ(sink->Got(), (std::vector<std::string>{"a"}));
  EXPECT_EQ(reports, 0);
}

}  // namespace
}  // namespace quewriter
