/*
 * Confines a name to a home directory in two stages: ConfinePath works out the link-free path and
 * compares it with the resolved home, and OpenConfined then opens that path from the home's
 * descriptor with links forbidden. The check alone can't hold, because the tree may change between
 * it and the open. The second stage therefore has to run on the resolved path, where a link that
 * was there at the check no longer appears. OpenConfinedParent puts the parent directory through
 * the same two stages. Descriptors are owned by ConfinedFile, so the early returns close them.
 */
#include "hux/goutils/utils/confined_path.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <deque>
#include <filesystem>
#include <system_error>
#include <vector>

#include "corekit/format.h"

namespace utils {

namespace fs = std::filesystem;

namespace {

// Hops through links before a path counts as a loop, as the kernel does.
constexpr int kMaxLinkHops = 40;

// The absolute path with every link on the way followed, dangling ones
// too, so that no step of it can lead anywhere else when it is opened or
// made. Below the first missing step nothing can be a link; a ".." there
// would need that step to exist, so it is refused.
std::pair<fs::path, bool> Resolved(const fs::path& start) {
  // A work queue: a link's target is put in front of the steps still to come. With /h/a linking to
  // sub/f, the step "a" leaves out at /h and queues sub and f, which gives /h/sub/f.
  std::deque<fs::path> steps(start.begin(), start.end());
  fs::path out = "/";
  bool missing = false;
  int hops = 0;
  while (!steps.empty()) {
    const fs::path step = steps.front();
    steps.pop_front();
    if (step.empty() || step == "/" || step == ".") continue;
    if (step == "..") {
      if (missing) return {{}, false};
      // out holds no links by now, so dropping its last step gives the real parent. The parent of
      // "/" is "/", so extra ".." steps stay at the root.
      out = out.parent_path();
      continue;
    }
    fs::path next = out / step;
    std::error_code ec;
    const fs::file_status st = missing ? fs::file_status(fs::file_type::not_found) : fs::symlink_status(next, ec);
    if (st.type() == fs::file_type::symlink) {
      // Counted over the whole path, not per link, so a link to itself ends here at its 41st hop.
      if (++hops > kMaxLinkHops) return {{}, false};
      const fs::path target = fs::read_symlink(next, ec);
      if (ec) return {{}, false};
      // A relative target starts from the directory that holds the link. That is still out, since
      // next has not been taken over yet.
      if (target.is_absolute()) out = "/";
      steps.insert(steps.begin(), target.begin(), target.end());
      continue;
    }
    // Only a missing step may be passed over. After any other error, such as denied permission, it
    // is unknown whether a link stands there, so the walk fails.
    if (ec && ec != std::errc::no_such_file_or_directory) return {{}, false};
    missing = missing || !fs::exists(st);
    out = std::move(next);
  }
  return {out, true};
}

corekit::Error Refused(std::string_view name) { return corekit::Errorf("文件名[%s]超出了允许的目录", name); }

// The open(2) of relative below dir, one step at a time, each step a
// directory opened with O_NOFOLLOW: for kernels without openat2.
int OpenStepwise(int dir, const fs::path& relative, int flags, unsigned mode) {
  // relative must have at least one step, or steps.back() below has nothing to return. ConfinePath
  // ensures this by refusing the home itself.
  std::vector<fs::path> steps(relative.begin(), relative.end());
  // A duplicate, so that the loop can close each directory it leaves while the caller's dir stays
  // open.
  int at = ::dup(dir);
  for (size_t i = 0; at >= 0 && i + 1 < steps.size(); i++) {
    const int next = ::openat(at, steps[i].c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    // close may overwrite errno, and OpenConfined picks its error by the errno of the failed
    // openat.
    const int saved = errno;
    ::close(at);
    errno = saved;
    at = next;
  }
  if (at < 0) return -1;
  // Only the last step gets the caller's flags and mode; the directories before it are merely
  // passed through.
  const int fd = ::openat(at, steps.back().c_str(), flags | O_NOFOLLOW | O_CLOEXEC, mode);
  const int saved = errno;
  ::close(at);
  errno = saved;
  return fd;
}

}  // namespace

ConfinedFile& ConfinedFile::operator=(ConfinedFile&& o) noexcept {
  // Without this test a self-move would close the descriptor and then keep its number.
  if (this != &o) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(o.fd_, -1);
  }
  return *this;
}

ConfinedFile::~ConfinedFile() {
  if (fd_ >= 0) ::close(fd_);
}

std::pair<std::string, corekit::Error> ConfinedFile::ReadAll(size_t max) const {
  std::string out;
  char buf[8192];
  for (;;) {
    const ssize_t n = ::read(fd_, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return {"", corekit::NewError(std::strerror(errno), errno)};
    if (n == 0) return {std::move(out), {}};
    // Tested before appending, so out never grows past max. Exactly max bytes pass; with max 3, a
    // first read of 8 bytes fails and nothing read is returned.
    if (out.size() + static_cast<size_t>(n) > max) {
      return {"", corekit::Errorf("file larger than %d bytes", static_cast<int64_t>(max))};
    }
    out.append(buf, static_cast<size_t>(n));
  }
}

std::tuple<ConfinedPath, ConfinedFile, corekit::Error> OpenConfined(std::string_view home, std::string_view name,
                                                                    int flags, unsigned mode) {
  auto [path, err] = ConfinePath(home, name);
  if (err) return {ConfinedPath{}, ConfinedFile(), err};
  const ConfinedFile dir(::open(path.home.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (dir.Fd() < 0) return {ConfinedPath{}, ConfinedFile(), Refused(name)};
  // Zero-filled because openat2 rejects what open(2) ignores: a mode given without a creating flag
  // fails with EINVAL, so the default 0644 must not reach it on a plain read.
  open_how how{};
  how.flags = static_cast<uint64_t>(flags | O_NOFOLLOW | O_CLOEXEC);
  // O_TMPFILE holds O_DIRECTORY's bit: only the whole of it asks for a mode.
  how.mode = (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE ? mode : 0;
  how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS;
  int fd = static_cast<int>(::syscall(SYS_openat2, dir.Fd(), path.relative.c_str(), &how, sizeof how));
  // Only ENOSYS, a kernel without the call, leads to the stepwise walk. Any other failure is an
  // answer about the path and stands.
  if (fd < 0 && errno == ENOSYS) fd = OpenStepwise(dir.Fd(), path.relative, flags, mode);
  if (fd >= 0) return {std::move(path), ConfinedFile(fd), corekit::Error()};
  const int code = errno;
  // A link where the check found none: swapped in since.
  if (code == ELOOP || code == EXDEV) return {ConfinedPath{}, ConfinedFile(), Refused(name)};
  return {ConfinedPath{}, ConfinedFile(), corekit::NewError(std::strerror(code), code)};
}

std::pair<ConfinedParent, corekit::Error> OpenConfinedParent(std::string_view home, std::string_view name) {
  auto [path, err] = ConfinePath(home, name);
  if (err) return {ConfinedParent{}, err};
  const fs::path rel(path.relative);
  // The leaf comes from the resolved path. If the name is a link to sub/in.sql, dir is sub and
  // leaf is in.sql, so a later *at call acts on the target and not on the link.
  ConfinedParent out{path, ConfinedFile(), rel.filename().string()};
  // A single step has an empty parent, which OpenConfined would refuse as an empty name, so the
  // home is opened directly.
  if (rel.parent_path().empty()) {
    out.dir = ConfinedFile(::open(path.home.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (out.dir.Fd() < 0) return {ConfinedParent{}, Refused(name)};
    return {std::move(out), corekit::Error()};
  }
  auto [dpath, dir, derr] = OpenConfined(path.home, rel.parent_path().string(), O_PATH | O_DIRECTORY);
  // Code 0 is taken as a refusal, whose text would name only the parent, so it is made anew with
  // the caller's full name. Errors that carry an errno pass through.
  if (derr) return {ConfinedParent{}, derr.Code() == 0 ? Refused(name) : derr};
  out.dir = std::move(dir);
  return {std::move(out), corekit::Error()};
}

std::pair<ConfinedPath, corekit::Error> ConfinePath(std::string_view home, std::string_view name) {
  auto refused = [&] { return std::pair{ConfinedPath{}, Refused(name)}; };
  if (home.empty() || name.empty() || name.front() == '/' || name.back() == '/' ||
      name.find('\0') != std::string_view::npos) {
    return refused();
  }
  const fs::path asked(name);
  // Looks at the name as asked only. A ".." inside a link's target is legal and is followed by
  // Resolved.
  if (std::any_of(asked.begin(), asked.end(), [](const fs::path& step) { return step == ".."; })) return refused();
  std::error_code ec;
  const fs::path absHome = fs::absolute(fs::path(home), ec);
  if (ec) return refused();
  auto [root, rok] = Resolved(absHome);
  auto [path, pok] = Resolved(absHome / asked);
  if (!rok || !pok) return refused();
  // Compares whole steps, not characters, so /srv/home2 is not below /srv/home. Steps left over in
  // root mean the path is outside; none left in path means it is the home itself.
  auto [r, p] = std::mismatch(root.begin(), root.end(), path.begin(), path.end());
  if (r != root.end() || p == path.end()) return refused();
  return {ConfinedPath{root.string(), path.string(), path.lexically_relative(root).generic_string()}, {}};
}

}  // namespace utils
