// The registry of per-name cached log file writers, and their closing: the
// host closes the process-wide registry when it stops, so that every
// writer is flushed and closed.
//
// Thread-safe.
#pragma once

#include <any>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <unordered_map>

#include "corekit/cache_file.h"
#include "corekit/error.h"

namespace multilog {

// Counts pending operations; Wait returns when none is left.
class WaitGroup {
 public:
  void Add(int64_t n);
  void Done() { Add(-1); }
  void Wait();

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  int64_t n_ = 0;  // guarded by mu_
};

class SingleCacheFileWriter {
 public:
  // ErrClosedPipe when closed already. Else waits for the pending writes,
  // drops the writer's patrol entry and task group (both keyed by
  // sessionid) and closes its cache file.
  corekit::Error Close();

  std::atomic<int32_t> closedflag{0};
  std::atomic<int32_t> chkflag{0};
  std::string sessionid;
  int64_t totalcnt = 0;
  int64_t currentsize = 0;
  int64_t maxsize = 0;
  std::string filename;
  std::string msgfmt;
  int8_t MsgLvl = 0;
  WaitGroup closeWg;  // pending write operations
  std::shared_ptr<corekit::CacheFile> cachefile;
  std::any taskchannel;
  std::function<void(const std::string& filename)> OnFileEof;
};

class MultiFile {
 public:
  // Closes and removes every registered writer, under the write lock.
  void Close();

  std::shared_mutex lk;
  std::unordered_map<std::string, std::shared_ptr<SingleCacheFileWriter>> lstMap;  // guarded by lk
};

// The process-wide registry.
MultiFile& DefaultMultiFile();

}  // namespace multilog
