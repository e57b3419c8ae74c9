// Files that a request or a fetched document names: the one check every
// such name passes before anything is opened, read or written. The name
// may not step up (".."); it is taken below a configured home with every
// symbolic link of the whole path resolved, dangling ones included, so a
// link inside the home that leads out is outside; no home means no such
// file at all. Thread-safe.
#pragma once

#include <string>
#include <string_view>
#include <tuple>
#include <utility>

#include "corekit/error.h"

namespace utils {

struct ConfinedPath {
  std::string home;      // the resolved home
  std::string full;      // the resolved absolute path
  std::string relative;  // full below home, "/"-separated
};

// The path of name below home; the file need not exist. Fails with
// "文件名[name]超出了允许的目录" for an empty home or name, an absolute name, a
// name ending in "/", a NUL, a ".." step, a loop of links, or a path that
// resolves to home itself or anywhere outside it.
std::pair<ConfinedPath, corekit::Error> ConfinePath(std::string_view home, std::string_view name);

// An open file descriptor, closed with the object.
class ConfinedFile {
 public:
  ConfinedFile() = default;
  explicit ConfinedFile(int fd) : fd_(fd) {}
  ConfinedFile(ConfinedFile&& o) noexcept : fd_(std::exchange(o.fd_, -1)) {}
  ConfinedFile& operator=(ConfinedFile&& o) noexcept;
  ~ConfinedFile();
  int Fd() const { return fd_; }
  // Every byte from the current offset; an error past max bytes.
  std::pair<std::string, corekit::Error> ReadAll(size_t max) const;

 private:
  int fd_ = -1;
};

// Opens name below home with open(2) flags and mode, as ConfinePath
// checks it, and from the resolved home's descriptor along the resolved
// path with no link followed at any step (openat2 with RESOLVE_BENEATH and
// RESOLVE_NO_SYMLINKS, else O_NOFOLLOW step by step): a link swapped in
// after the check is refused, never followed, so the file opened is the
// one checked or none. Fails as ConfinePath does, with that text for a
// link met on the way too, or with the error of open(2) (its errno as the
// code).
std::tuple<ConfinedPath, ConfinedFile, corekit::Error> OpenConfined(std::string_view home, std::string_view name,
                                                                    int flags, unsigned mode = 0644);

// The directory that name's last step is in, opened as OpenConfined opens
// (the home itself for a name of one step), for the *at calls that make,
// move or remove that step there, so that no link swapped in on the way
// can take them out of the home. The directory must exist.
struct ConfinedParent {
  ConfinedPath path;  // of name
  ConfinedFile dir;
  std::string leaf;   // name's last step
};
std::pair<ConfinedParent, corekit::Error> OpenConfinedParent(std::string_view home, std::string_view name);

}  // namespace utils
