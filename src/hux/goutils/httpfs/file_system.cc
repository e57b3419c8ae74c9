/*
 * Implements the local-disk FileSystem on POSIX calls. DirFS resolves both the root and the
 * requested name to real paths, compares them, and opens the result as an OsFile that owns the
 * descriptor. Failures are returned as errors built from errno, which IsNotExist and IsPermission
 * later sort into kinds. DirFS holds nothing but its constant root, so opens share no changing
 * state, while an OsFile has a read position that its calls move.
 */
#include "hux/goutils/httpfs/file_system.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

#include "corekit/files.h"

namespace httpfs {
namespace {

FileInfo InfoOf(std::string name, const struct stat& st) {
  FileInfo fi;
  fi.Name = std::move(name);
  fi.Size = static_cast<int64_t>(st.st_size);
  fi.ModTime = corekit::Time::FromUnix(st.st_mtim.tv_sec, st.st_mtim.tv_nsec);
  // For an entry from Readdir, st describes a link itself, so a link to a directory has IsDir
  // false there.
  fi.IsDir = S_ISDIR(st.st_mode);
  return fi;
}

class OsFile : public File {
 public:
  OsFile(int fd, std::string name) : fd_(fd), name_(std::move(name)) {}
  ~OsFile() override { ::close(fd_); }

  std::pair<int64_t, corekit::Error> Read(char* buf, size_t n) override {
    // A read interrupted by a signal is tried again; a short count is returned as it is, so
    // callers must loop until 0.
    for (;;) {
      ssize_t got = ::read(fd_, buf, n);
      if (got >= 0) return {got, corekit::Error()};
      if (errno != EINTR) return {0, corekit::OsError("read", name_, errno)};
    }
  }

  corekit::Error Seek(int64_t offset) override {
    if (::lseek(fd_, static_cast<off_t>(offset), SEEK_SET) < 0) return corekit::OsError("seek", name_, errno);
    return corekit::Error();
  }

  std::pair<FileInfo, corekit::Error> Stat() override {
    struct stat st {};
    if (::fstat(fd_, &st) != 0) return {FileInfo(), corekit::OsError("stat", name_, errno)};
    // The name is the one asked for, not the link's target: alias.txt stays "alias.txt" although
    // c.txt is what was opened.
    return {InfoOf(corekit::PathBase(name_), st), corekit::Error()};
  }

  std::pair<std::vector<FileInfo>, corekit::Error> Readdir() override {
    std::vector<FileInfo> out;
    // closedir also closes the descriptor it was given, so it gets a duplicate and fd_ stays valid
    // for the destructor. The duplicate shares its position with fd_, which is why the stream is
    // rewound before reading.
    int dfd = ::dup(fd_);
    DIR* d = dfd < 0 ? nullptr : ::fdopendir(dfd);
    if (d == nullptr) {
      // Saved first, since close may overwrite errno.
      int err = errno;
      if (dfd >= 0) ::close(dfd);
      return {out, corekit::OsError("readdirent", name_, err)};
    }
    ::rewinddir(d);
    corekit::Error err;
    for (;;) {
      // readdir returns null both at the end and on failure; only an errno cleared beforehand
      // tells the two apart.
      errno = 0;
      dirent* e = ::readdir(d);
      if (e == nullptr) {
        if (errno != 0) err = corekit::OsError("readdirent", name_, errno);
        break;
      }
      std::string n = e->d_name;
      if (n == "." || n == "..") continue;
      struct stat st {};
      if (::fstatat(::dirfd(d), n.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;  // gone meanwhile
      out.push_back(InfoOf(n, st));
    }
    ::closedir(d);
    return {out, err};
  }

 private:
  int fd_;
  std::string name_;
};

std::pair<std::string, int> RealPath(const std::string& path) {
  // realpath writes up to PATH_MAX bytes, the terminating NUL included, into a buffer supplied by
  // the caller.
  char buf[PATH_MAX];
  if (::realpath(path.c_str(), buf) == nullptr) return {"", errno};
  return {buf, 0};
}

class DirFS : public FileSystem {
 public:
  explicit DirFS(std::string root) : root_(std::move(root)) {}

  std::pair<std::unique_ptr<File>, corekit::Error> Open(const std::string& name) override {
    // No root is no files, not the working directory with the plugin list.
    if (root_.empty()) return {nullptr, corekit::OsError("open", name, EACCES)};
    // c_str() would end at the NUL, so "a.txt\0.html" would open a.txt.
    if (name.find('\0') != std::string::npos) return {nullptr, corekit::OsError("open", name, EINVAL)};
    // Cleaning with a "/" in front resolves each ".." before the root is added, so "../x" becomes
    // root_ + "/x".
    std::string full = root_ + corekit::CleanPath("/" + name);
    // The root is resolved too, as it may itself be a link and the comparison needs two real
    // paths.
    auto [rootReal, rootErr] = RealPath(root_);
    if (rootErr != 0) return {nullptr, corekit::OsError("open", name, rootErr)};
    auto [real, err] = RealPath(full);
    if (err != 0) return {nullptr, corekit::OsError("open", name, err)};
    // Links may point anywhere; only what stays under the root is served.
    if (real != rootReal && real.compare(0, rootReal.size() + 1, rootReal + "/") != 0 && rootReal != "/") {
      // The prefix is compared with its slash: under a root "/srv/www", the path "/srv/www2/x" is
      // refused. A root of "/" is let through separately because its prefix would be "//".
      return {nullptr, corekit::OsError("open", name, EACCES)};
    }
    int fd = ::open(real.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return {nullptr, corekit::OsError("open", name, errno)};
    return {std::make_unique<OsFile>(fd, name), corekit::Error()};
  }

 private:
  const std::string root_;
};

}  // namespace

std::shared_ptr<FileSystem> Dir(std::string root) { return std::make_shared<DirFS>(std::move(root)); }

// A name too long for the file system names no file there either.
bool IsNotExist(const corekit::Error& err) {
  // ENOTDIR comes from a path that goes through a regular file, such as "/a.txt/x".
  return err && (err.Code() == ENOENT || err.Code() == ENOTDIR || err.Code() == ENAMETOOLONG);
}

bool IsPermission(const corekit::Error& err) { return err && (err.Code() == EACCES || err.Code() == EPERM); }

}  // namespace httpfs
