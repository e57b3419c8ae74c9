// The file systems a file server reads from: open a "/"-separated name,
// then read, seek, stat and, for a directory, list it. Dir maps names onto
// one local directory and never hands out anything outside it, also not
// through symbolic links. Errors carry the errno value as their code.
// A FileSystem is safe for concurrent use; one File belongs to one thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "corekit/error.h"
#include "corekit/time.h"

namespace httpfs {

struct FileInfo {
  std::string Name;  // the last path element
  int64_t Size = 0;
  corekit::Time ModTime;  // local time
  bool IsDir = false;
};

class File {
 public:
  virtual ~File() = default;
  // Up to n bytes; (0, none) at the end.
  virtual std::pair<int64_t, corekit::Error> Read(char* buf, size_t n) = 0;
  // To the offset from the start.
  virtual corekit::Error Seek(int64_t offset) = 0;
  virtual std::pair<FileInfo, corekit::Error> Stat() = 0;
  // A directory's entries as found (symbolic links described as
  // themselves); the entries read before a failure come with its error.
  virtual std::pair<std::vector<FileInfo>, corekit::Error> Readdir() = 0;
};

class FileSystem {
 public:
  virtual ~FileSystem() = default;
  virtual std::pair<std::unique_ptr<File>, corekit::Error> Open(const std::string& name) = 0;
};

// Names are cleaned and joined under root; a name whose real path (links
// resolved) leaves the root's real path fails with EACCES, and so does
// every name when root is empty.
std::shared_ptr<FileSystem> Dir(std::string root);

bool IsNotExist(const corekit::Error& err);
bool IsPermission(const corekit::Error& err);

}  // namespace httpfs
