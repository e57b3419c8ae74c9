// The pipe of a streamed request body between its connection and its
// handler.
#include "platform/netio/io_pool.h"
#include "platform/httpserver/server_internal.h"

namespace httpserver::internal {
namespace {

const corekit::Error& ErrServerStopped() {
  static const corekit::Error& err = corekit::NewProcessError("http: server stopped while reading the request body");
  return err;
}

}  // namespace

bool BodyPipe::Full() const {
  std::lock_guard<std::mutex> lk(mu_);
  // Push does not enforce this limit; the producer checks Full before it reads more.
  return chunks_.size() >= kMaxChunks;
}

bool BodyPipe::Abandoned() const {
  std::lock_guard<std::mutex> lk(mu_);
  return abandoned_;
}

std::string BodyPipe::TakeBuffer() {
  std::string buf;
  {
    std::lock_guard<std::mutex> lk(mu_);
    if (!spare_.empty()) {
      buf = std::move(spare_.back());
      spare_.pop_back();
    }
  }
  // A recycled buffer keeps its capacity, so this normally allocates nothing.
  buf.resize(kChunkBytes);
  return buf;
}

void BodyPipe::Push(std::string chunk) {
  std::lock_guard<std::mutex> lk(mu_);
  // A read may yield no body bytes. Queuing the empty piece would look like the end of the body to
  // the caller of Next, so only its buffer is kept.
  if (chunk.empty()) {
    spare_.push_back(std::move(chunk));
    return;
  }
  chunks_.push_back(std::move(chunk));
  cv_.notify_all();
}

void BodyPipe::Finish(corekit::Error err) {
  std::lock_guard<std::mutex> lk(mu_);
  ended_ = true;
  err_ = std::move(err);
  cv_.notify_all();
}

corekit::Error BodyPipe::Next(std::string* chunk) {
  bool wasFull;
  {
    std::unique_lock<std::mutex> lk(mu_);
    // The producer always ends (the peer's data, its deadline or Abort)
    // unless the I/O context itself has stopped.
    while (chunks_.empty() && !ended_) {
      if (!cv_.wait_for(lk, std::chrono::seconds(1), [this] { return !chunks_.empty() || ended_; }) &&
          netio::Context().stopped()) {
        return ErrServerStopped();
      }
    }
    // Pieces queued before Finish are delivered first, even when it carried an error. An empty
    // chunk with no error means the body is complete.
    if (chunks_.empty()) {
      chunk->clear();
      return err_;
    }
    // Noted before the pop, as the producer waits for room only while the pipe is full.
    wasFull = chunks_.size() >= kMaxChunks;
    chunk->clear();
    // The caller's previous buffer is recycled for TakeBuffer.
    if (chunk->capacity() >= kChunkBytes && spare_.size() < kMaxChunks) spare_.push_back(std::move(*chunk));
    *chunk = std::move(chunks_.front());
    chunks_.pop_front();
  }
  if (wasFull) wake_();
  return {};
}

bool BodyPipe::Complete() const {
  std::lock_guard<std::mutex> lk(mu_);
  return ended_ && !err_;
}

void BodyPipe::Abandon() {
  {
    std::lock_guard<std::mutex> lk(mu_);
    if (abandoned_) return;
    abandoned_ = true;
  }
  // Called without mu_, as is the wake in Next, because the woken connection takes that lock
  // again.
  wake_();
}

}  // namespace httpserver::internal
