// A bounded queue and a thread of its own in front of a byte sink: Write
// copies the data, queues it and returns at once; the writer thread hands
// the chunks to the sink in order and reports each result to OnAfterWrite.
//
// Thread-safe: any thread may write; the sink is called from the writer
// thread alone. The sink is not closed by the writer.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>

#include "corekit/error.h"
#include "corekit/tasks/bounded_chan.h"

namespace quewriter {

// A byte sink: writes data and returns the count written and an error.
class Writer {
 public:
  virtual ~Writer() = default;
  virtual std::pair<int64_t, corekit::Error> Write(std::string_view data) = 0;
};

// (the chunk, the count the sink reported, its error).
using AfterWriteFunc = std::function<void(std::string_view chunk, int64_t n, const corekit::Error& err)>;

class QueueWriter : public Writer {
 public:
  // Starts the writer thread; maxcachel is the queue's room in chunks.
  QueueWriter(std::shared_ptr<Writer> w, int64_t maxcachel);
  // Closes; joins the writer thread when it ends within a second, else
  // leaves it to end on its own once the sink returns (a blocked sink
  // never holds the owner). Not from OnAfterWrite.
  ~QueueWriter() override;
  QueueWriter(const QueueWriter&) = delete;
  QueueWriter& operator=(const QueueWriter&) = delete;

  // (len(data), none) once queued; (0, none) for empty data; (-1,
  // corekit::ErrClosedPipe) after Close; (-1, "QueueWriter:push to chan timeout!")
  // when the queue stayed full for 1 s (the data is dropped).
  std::pair<int64_t, corekit::Error> Write(std::string_view data) override;
  // Chunks still queued are dropped. Fails with "push to chan timeout!"
  // when the end marker found no room for 1 s (the thread then ends at its
  // next idle second). A second Close does nothing.
  corekit::Error Close();
  corekit::Error RequestDis(std::string_view reason) {
    (void)reason;
    return Close();
  }
  // Kept for callers; data is copied in every case.
  void SetCopyBuf(int8_t flag) { copybuf.store(flag); }
  // Returns when the writer thread has ended.
  void Wait();
  // The queued bytes that never reached the sink: chunks dropped since
  // Close and what a failing sink did not take (a cut-off slow peer's can
  // be megabytes); final once Wait returned.
  int64_t DroppedBytes() const { return s_->dropped.load(); }

  // REQUIRES: set before the first Write.
  AfterWriteFunc OnAfterWrite;

 private:
  // What the writer thread uses: shared with it, so that a thread still in
  // a blocked sink outlives its owner safely.
  struct Shared {
    Shared(std::shared_ptr<Writer> w, int32_t room) : w(std::move(w)), obound(static_cast<size_t>(room)) {}
    std::atomic<int32_t> closedflag{0};
    std::atomic<int64_t> dropped{0};
    std::shared_ptr<Writer> w;  // writer thread only; dropped when it ends
    // An empty entry is the end marker.
    tasks::BoundedChan<std::optional<std::string>> obound;
    std::mutex mu;
    std::condition_variable done_cv;
    bool done = false;               // guarded by mu
    QueueWriter* owner = nullptr;    // guarded by mu; null once the owner is gone
  };
  static void loop(const std::shared_ptr<Shared>& s, corekit::Duration timeout);

  const int32_t maxcachel;
  std::atomic<int8_t> copybuf{1};
  const corekit::Duration timeout = corekit::Second;
  std::shared_ptr<Shared> s_;
  std::thread thread_;
};

std::shared_ptr<QueueWriter> NewQueueWriter(std::shared_ptr<Writer> w, int64_t maxcachel);

}  // namespace quewriter
