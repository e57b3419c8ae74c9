// SafeLogger: the asynchronous process logger. Any thread logs; records
// wait in a bounded queue and one writer thread hands each, in order, to
// every writer of the list.
//
// Thread-safe. A full queue drops the record, counts it and tells standard
// error at most every 120 s; a log call never waits for the queue or a
// writer. Close writes what is queued, closes the writers and joins the
// writer thread; records logged after Close are dropped.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <typeinfo>
#include <vector>

#include "corekit/clock.h"
#include "hux/goutils/utils/logger.h"

namespace utils {

class SafeLogger : public ILogger {
 public:
  // maxcachenum <= 0: an unbounded queue. Starts the writer thread.
  explicit SafeLogger(int64_t maxcachenum);
  ~SafeLogger() override;
  SafeLogger(const SafeLogger&) = delete;
  SafeLogger& operator=(const SafeLogger&) = delete;

  void Close() override;
  void Log(const LogCall& call) override;
  // Runs fn on the writer thread once every record logged before it has
  // been handed to the writers; after Close, at once.
  void AfterQueued(std::function<void()> fn);

  // "writer num:%d, cache:%d, push:%d, push fail:%d"
  std::string Status() const;
  void AddWriter(std::shared_ptr<ILogWriter> writer);
  // Removes the first entry that is this writer.
  void RemoveWriter(const std::shared_ptr<ILogWriter>& writer);

  template <class... T>
  void Logf(LogLevel level, LogFormat fmt, T&&... args) {
    Formatted(LogCallKind::kMsgf, "", level, 0, fmt, std::forward<T>(args)...);
  }
  template <class... T>
  void LogTypef(std::string_view typestr, LogLevel level, LogFormat fmt, T&&... args) {
    Formatted(LogCallKind::kMsgf, typestr, level, 0, fmt, std::forward<T>(args)...);
  }
  template <class... T>
  void LogMsgf(std::string_view typestr, LogLevel level, int64_t skip, LogFormat fmt, T&&... args) {
    Formatted(LogCallKind::kMsgf, typestr, level, skip, fmt, std::forward<T>(args)...);
  }
  // A level 4 record without source carrying the bytes; the message is the
  // format filled when there are arguments, else the format itself.
  template <class... T>
  void LogMsgRaw(std::string_view typestr, std::string_view bytes, std::string_view format, T&&... args) {
    LogRaw(typestr, bytes, format, corekit::MakeArgs(std::forward<T>(args)...));
  }

  std::atomic<int32_t> push_cnt{0};       // records accepted
  std::atomic<int32_t> push_fail_cnt{0};  // records dropped on a full queue

 private:
  using Writers = std::vector<std::shared_ptr<ILogWriter>>;

  void LogRaw(std::string_view typestr, std::string_view bytes, std::string_view format, const corekit::Args& args);
  void innerPushCache(LogRecordPtr rec);
  void noticeOverload(int64_t queued);
  void innerStart();
  void writeOne(const Writers& writers, const LogRecordPtr& rec);
  std::shared_ptr<const Writers> snapshot() const;

  const int64_t maxcachenum;
  std::atomic<int32_t> check_flag{0};
  std::atomic<int64_t> check_overload_output_ns{0};  // steady time of the last notice; 0 never
  std::atomic<const std::type_info*> cur_write{nullptr};
  std::atomic<int64_t> cur_write_start_ns{0};  // steady time
  std::atomic<int32_t> closeFlag{0};

  mutable std::mutex writersMu_;
  std::shared_ptr<const Writers> listener;  // guarded by writersMu_; replaced, never changed

  mutable std::mutex queueMu_;
  std::condition_variable queued_;
  // A record, or a function to run in its place; neither is the end marker.
  struct Queued {
    LogRecordPtr rec;
    std::function<void()> then;
  };
  std::deque<Queued> cachelist;  // guarded by queueMu_
  bool writerIdle = false;             // guarded by queueMu_
  std::atomic<int64_t> pending{0};     // accepted and not yet handed to the writers

  std::thread writer_;
};

std::shared_ptr<SafeLogger> NewSafeLogger(int64_t maxcachenum);

}  // namespace utils
