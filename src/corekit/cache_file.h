// A log file written through an in-memory buffer. The core library holds
// only its closing; the writer that fills the fields owns the file.
// Not thread-safe: used by one writer at a time.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "corekit/error.h"

namespace corekit {

struct CacheFile {
  CacheFile() = default;
  ~CacheFile() { Close(); }
  CacheFile(const CacheFile&) = delete;
  CacheFile& operator=(const CacheFile&) = delete;

  // Flushes and drops the buffer (a write error is ignored), then closes
  // and drops the file; never fails, and a second call does nothing.
  Error Close();

  std::string filename;
  std::FILE* fh = nullptr;          // the open file, or none
  std::unique_ptr<std::string> fw;  // bytes buffered for fh, or none
  int64_t cachesize = 0;            // room of the buffer
  int64_t filesize = 0;             // bytes written
};

}  // namespace corekit
