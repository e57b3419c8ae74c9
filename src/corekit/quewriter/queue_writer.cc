#include "corekit/quewriter/queue_writer.h"

#include <algorithm>

#include "corekit/catch_panic.h"
#include "corekit/io_errors.h"

namespace quewriter {

QueueWriter::QueueWriter(std::shared_ptr<Writer> w, int64_t maxcachel)
    : maxcachel(static_cast<int32_t>(std::max<int64_t>(maxcachel, 1))),
      w(std::move(w)),
      obound(static_cast<size_t>(this->maxcachel)) {
  thread_ = std::thread([this] { loop(); });
}

QueueWriter::~QueueWriter() {
  Close();
  thread_.join();
}

std::shared_ptr<QueueWriter> NewQueueWriter(std::shared_ptr<Writer> w, int64_t maxcachel) {
  return std::make_shared<QueueWriter>(std::move(w), maxcachel);
}

std::pair<int64_t, corekit::Error> QueueWriter::Write(std::string_view data) {
  if (data.empty()) return {0, {}};
  if (closedflag.load() == 1) return {-1, corekit::ErrClosedPipe};
  if (!obound.Push(std::string(data), timeout)) {
    return {-1, corekit::NewError("QueueWriter:push to chan timeout!")};
  }
  return {static_cast<int64_t>(data.size()), {}};
}

corekit::Error QueueWriter::Close() {
  int32_t open = 0;
  if (!closedflag.compare_exchange_strong(open, 1)) return {};
  if (!obound.Push(std::nullopt, timeout)) return corekit::NewError("push to chan timeout!");
  return {};
}

void QueueWriter::Wait() {
  std::unique_lock lk(done_mu_);
  done_cv_.wait(lk, [&] { return done_; });
}

void QueueWriter::loop() {
  corekit::DeferCatchPanic([this] {
    for (;;) {
      std::optional<std::string> chunk;
      tasks::PopStatus st = obound.Pop(chunk, timeout);
      if (st == tasks::PopStatus::kClosed) return;
      if (st == tasks::PopStatus::kTimeout) {
        if (closedflag.load() == 1) return;
        continue;
      }
      if (!chunk) return;                   // the end marker
      if (closedflag.load() == 1) continue;  // closed: dropped
      auto [n, err] = w->Write(*chunk);
      if (OnAfterWrite) OnAfterWrite(*chunk, n, err);
    }
  });
  w.reset();
  std::lock_guard lk(done_mu_);
  done_ = true;
  done_cv_.notify_all();
}

}  // namespace quewriter
