#include "corekit/quewriter/queue_writer.h"

#include <algorithm>
#include <chrono>

#include "corekit/catch_panic.h"
#include "corekit/io_errors.h"

namespace quewriter {

QueueWriter::QueueWriter(std::shared_ptr<Writer> w, int64_t maxcachel)
    : maxcachel(static_cast<int32_t>(std::max<int64_t>(maxcachel, 1))),
      s_(std::make_shared<Shared>(std::move(w), this->maxcachel)) {
  s_->owner = this;
  thread_ = std::thread([s = s_, timeout = timeout] { loop(s, timeout); });
}

QueueWriter::~QueueWriter() {
  Close();
  bool done;
  {
    std::unique_lock lk(s_->mu);
    done = s_->done_cv.wait_for(lk, std::chrono::nanoseconds(timeout), [&] { return s_->done; });
    s_->owner = nullptr;  // from here on the thread touches its shared state only
  }
  if (done) {
    thread_.join();
  } else {
    thread_.detach();
  }
}

std::shared_ptr<QueueWriter> NewQueueWriter(std::shared_ptr<Writer> w, int64_t maxcachel) {
  return std::make_shared<QueueWriter>(std::move(w), maxcachel);
}

std::pair<int64_t, corekit::Error> QueueWriter::Write(std::string_view data) {
  if (data.empty()) return {0, {}};
  if (s_->closedflag.load() == 1) return {-1, corekit::ErrClosedPipe};
  if (!s_->obound.Push(std::string(data), timeout)) {
    return {-1, corekit::NewError("QueueWriter:push to chan timeout!")};
  }
  return {static_cast<int64_t>(data.size()), {}};
}

corekit::Error QueueWriter::Close() {
  int32_t open = 0;
  if (!s_->closedflag.compare_exchange_strong(open, 1)) return {};
  if (!s_->obound.Push(std::nullopt, timeout)) return corekit::NewError("push to chan timeout!");
  return {};
}

void QueueWriter::Wait() {
  std::unique_lock lk(s_->mu);
  s_->done_cv.wait(lk, [&] { return s_->done; });
}

void QueueWriter::loop(const std::shared_ptr<Shared>& s, corekit::Duration timeout) {
  corekit::DeferCatchPanic([&] {
    for (;;) {
      std::optional<std::string> chunk;
      tasks::PopStatus st = s->obound.Pop(chunk, timeout);
      if (st == tasks::PopStatus::kClosed) return;
      if (st == tasks::PopStatus::kTimeout) {
        if (s->closedflag.load() == 1) return;
        continue;
      }
      if (!chunk) return;                      // the end marker
      if (s->closedflag.load() == 1) {
        s->dropped.fetch_add(static_cast<int64_t>(chunk->size()));
        continue;
      }
      auto [n, err] = s->w->Write(*chunk);
      // A sink that failed (a peer gone) did not take the rest either.
      if (err) s->dropped.fetch_add(static_cast<int64_t>(chunk->size()) - std::clamp<int64_t>(n, 0, chunk->size()));
      // Under the lock: the owner cannot go while its hook runs.
      std::lock_guard lk(s->mu);
      if (s->owner && s->owner->OnAfterWrite) s->owner->OnAfterWrite(*chunk, n, err);
    }
  });
  s->w.reset();
  std::lock_guard lk(s->mu);
  s->done = true;
  s->done_cv.notify_all();
}

}  // namespace quewriter
