// LoggerTypeFileWriter: a log writer that keeps one file per type string.
//
// The file of type "plugs" for the name "log/app.log" is
// "log/app-plugs.log" (an empty type: "log/app.log"); the name may carry
// format codes (log_format.h), "log/%E.log" giving a file per day. Opening
// a file moves an existing one of that name to ".1" first (older copies
// move up), so a size limit or a new run starts a fresh file.
//
// LogWrite only queues: lines are written on the writer's own executor, one
// type at a time in order, up to 8 types at once. A type with 4096 lines
// waiting holds LogWrite until there is room. Thread-safe; setters may
// be called at any time. Hold it in a shared_ptr (NewLoggerTypeFileWriter).
//
// Types come and go with the plugins that log under them, so a file nobody
// wrote to for a while (10 minutes) is closed, and so are the least recently
// written ones past 64 open files; the next line of that type opens the same
// file again and appends to it. A type whose plugin is gone is forgotten
// once its file is closed (ForgetLogType), so removed plugins leave nothing
// behind.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "corekit/time.h"

#include "hux/goutils/utils/log_batch_queue.h"
#include "hux/goutils/utils/logger.h"
#include "hux/goutils/utils/multi_group_task.h"
#include "hux/goutils/utils/wait_counter.h"

namespace utils {

class LoggerTypeFileWriter : public ILogWriter {
 public:
  // Line format "[%D %T] [%L] %M (%S)\r\n", no filter, no size limit, a
  // 4096-byte buffer flushed after every line; the executor started.
  explicit LoggerTypeFileWriter(std::string_view filename);
  ~LoggerTypeFileWriter() override;
  LoggerTypeFileWriter(const LoggerTypeFileWriter&) = delete;
  LoggerTypeFileWriter& operator=(const LoggerTypeFileWriter&) = delete;

  // The extension is the text from a "." after the last "/" on; the rest
  // is the name format.
  LoggerTypeFileWriter& ConfigFileFormat(std::string_view filename);
  LoggerTypeFileWriter& SetMsgFormat(std::string_view format);
  LoggerTypeFileWriter& SetLvlFilter(LogLevel lvl, LogOp op);
  // A file reaching n bytes is closed; the next line starts a new one.
  // 0 or less: no limit.
  LoggerTypeFileWriter& ConfigMaxFileSize(int64_t n);
  // The write buffer of each file; 0 or less: 4096 bytes flushed after
  // every line.
  LoggerTypeFileWriter& ConfigFileCacheSize(int64_t n);
  int64_t GetCacheSize() const { return cache_size.load(); }
  // A file without a line for d is closed (noticed as lines of any type
  // come in); 0 or less: never for idleness.
  LoggerTypeFileWriter& ConfigIdleClose(corekit::Duration d);
  // At most n files open at once (at least 1).
  LoggerTypeFileWriter& ConfigMaxOpenFiles(int32_t n);
  int32_t OpenFileCount() const { return openFiles_.load(); }
  // The types with an entry (a file open, or parked to be appended to).
  size_t TypeCount();
  // Closes the type's file and drops its entry, unless a line of the type
  // comes in first; the next line of it starts the file afresh.
  void ForgetType(std::string_view typestr);
  std::string GetWorkStatus() const;

  void LogWrite(const LogRecordPtr& rec) override;
  // Writes the lines already posted (waiting up to 5 s), stops the
  // executor, then flushes and closes every file. Later records are lost.
  void Close() override;

 private:
  struct Conf {
    std::string filenamefmt;
    std::string fileext;
    std::string format;
  };
  struct loggerTypeFileRec;

  std::shared_ptr<const Conf> conf() const;
  void changeConf(const std::function<void(Conf&)>& change);
  void drain(loggerTypeFileRec& f);
  void onTaskLogRec(loggerTypeFileRec& f, const LogRecord& rec);
  bool checkFile(loggerTypeFileRec& f, const LogRecord& rec, const Conf& c);
  void closeFile(loggerTypeFileRec& f, const Conf& c);
  // Closes the file but keeps its name: the next line appends to it.
  void parkFile(loggerTypeFileRec& f, const Conf& c);
  void sweepIdle();
  void parkLeastRecent(const loggerTypeFileRec* except);
  void postPark(std::vector<std::shared_ptr<loggerTypeFileRec>> recs);
  // Removes the executor keys of dropped types whose last run has ended.
  void removeDroppedKeys();

  mutable std::mutex confMu_;
  std::shared_ptr<const Conf> conf_;  // guarded by confMu_; replaced, never changed
  std::atomic<LogLevel> logLvl{0};
  std::atomic<LogOp> logLvlOp{0};
  std::atomic<int64_t> max_file_size{0};
  std::atomic<int64_t> cache_size{0};
  std::atomic<corekit::Duration> idle_close{10 * corekit::Minute};
  std::atomic<int32_t> max_open{64};
  std::atomic<int32_t> openFiles_{0};
  std::atomic<int32_t> parkingFiles_{0};  // open files with a park posted
  std::atomic<int64_t> lastSweep_{0};  // steady nanoseconds
  MultiGroupTaskPtr taskWorker;

  std::mutex typeMu_;
  std::unordered_map<std::string, std::shared_ptr<loggerTypeFileRec>> typeMap;  // guarded by typeMu_
  bool closed = false;                                                          // guarded by typeMu_
  std::vector<std::string> droppedKeys_;  // guarded by typeMu_: executor keys of dropped types
  std::atomic<bool> closing_{false};
  WaitWithTimeout pending;  // queued lines not yet written
};

std::shared_ptr<LoggerTypeFileWriter> NewLoggerTypeFileWriter(std::string_view filename);

// ForgetType on every file writer of the process: the plugin host calls it
// when it removes a plugin, whose id is its log type.
void ForgetLogType(std::string_view typestr);

// The type string as it goes into a file name: "/", "\" and NUL become
// "_", and so does each "." of a "..", so that no type leaves the log
// directory or cuts the name short.
std::string LogTypeFileSuffix(std::string_view typestr);

}  // namespace utils
