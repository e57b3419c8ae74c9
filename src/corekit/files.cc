/*
 * Wraps POSIX calls and stream reads in helpers that hand back results together with an Error, and
 * cleans paths purely as text. Where an Error reports a failed system call, OsError builds it and
 * keeps errno as its code. Both file writers go through WriteAll, which completes short writes.
 * Line reading is layered: ReadPerLineFile opens and seeks, ReadPerLine sets the piece size,
 * ReadLinePieces drives the visitor and LineReader::Next cuts the pieces.
 */
#include "corekit/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>

#include "corekit/immortal.h"

namespace corekit {
namespace {

// Closes a descriptor on every way out.
struct Fd {
  // Owned by this object, negative after a failed open. A copy would close it a second time, so
  // each Fd stays a local.
  int fd;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

// Adds to *written instead of setting it, so a caller can total several calls; after a failure it
// still counts the bytes that went out.
Error WriteAll(int fd, std::string_view data, const std::string& path, int64_t* written) {
  while (!data.empty()) {
    ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return OsError("write", path, errno);
    }
    *written += n;
    // write may take fewer bytes than offered: if 1000 of 3000 go out, the next turn offers the
    // remaining 2000.
    data.remove_prefix(static_cast<size_t>(n));
  }
  return Error();
}

// Empty on failure, which includes a path that does not fit in 4096 bytes with its final zero.
std::string WorkingDirectory() {
  std::string buf(4096, '\0');
  if (::getcwd(buf.data(), buf.size()) == nullptr) return std::string();
  buf.resize(std::strlen(buf.c_str()));
  return buf;
}

// Creates dir with every missing parent; 0 when it is a directory
// afterwards, else the errno of the failure.
int MakeDirs(const std::string& dir) {
  if (dir.empty()) return ENOENT;
  // Starts at 1 so that a leading slash does not give an empty prefix. For /a/b the prefixes are
  // /a and /a/b.
  for (size_t i = 1; i <= dir.size(); i++) {
    if (i < dir.size() && dir[i] != '/') continue;
    std::string prefix = dir.substr(0, i);
    // A prefix may exist already or be made by another process at the same moment, so EEXIST does
    // not stop the loop.
    if (::mkdir(prefix.c_str(), 0777) != 0 && errno != EEXIST) return errno;
  }
  // mkdir reports EEXIST for a plain file too, so the final kind is checked here.
  struct stat st;
  if (::stat(dir.c_str(), &st) != 0) return errno;
  return S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
}

}  // namespace

// Takes the number as an argument, since errno may change while the text is built.
Error OsError(std::string_view op, std::string_view path, int errnum) {
  std::string text(op);
  text += ' ';
  text += path;
  text += ": ";
  text += std::strerror(errnum);
  return NewError(std::move(text), errnum);
}

const std::vector<std::string>& ProcessArgs() {
  static const std::vector<std::string>& args = corekit::Immortal<std::vector<std::string>>([] {
    std::vector<std::string> out;
    // The kernel ends each argument with a zero byte, which therefore serves as the delimiter;
    // empty arguments are kept.
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    std::string arg;
    while (std::getline(in, arg, '\0')) out.push_back(arg);
    return out;
  }());
  return args;
}

std::string GetCurrentDirectory() {
  const auto& args = ProcessArgs();
  // A bare name or an empty argument list gives ".", so the join below yields the working
  // directory.
  std::string dir = ExtractFilePath(args.empty() ? std::string_view() : std::string_view(args[0]));
  if (!dir.empty() && dir[0] == '/') return dir;
  std::string cwd = WorkingDirectory();
  if (cwd.empty()) return std::string();
  // With the working directory /srv and the program ./bin/app, dir is bin and the result /srv/bin.
  return CleanPath(cwd + "/" + dir);
}

std::string GetExecuteFileDirectory() { return GetCurrentDirectory(); }

// Chosen once per process; a later change on disk is not noticed.
const std::string& ShellPath() {
  static const std::string& shell = corekit::Immortal<std::string>(FileIsExists("/bin/bash") ? "/bin/bash" : "/bin/sh");
  return shell;
}

// Works as a stack of elements: a plain one is pushed and ".." pops one, so /a/./b/../c leaves a
// and c and gives /a/c.
std::string CleanPath(std::string_view path) {
  if (path.empty()) return ".";
  const bool rooted = path[0] == '/';
  std::vector<std::string_view> parts;
  size_t i = 0;
  while (i < path.size()) {
    size_t j = path.find('/', i);
    if (j == std::string_view::npos) j = path.size();
    std::string_view el = path.substr(i, j - i);
    i = j + 1;
    if (el.empty() || el == ".") continue;
    if (el == "..") {
      // A ".." already on the stack has nothing to cancel it, so ../../x keeps both.
      if (!parts.empty() && parts.back() != "..") {
        parts.pop_back();
      } else if (!rooted) {
        // A relative path must keep the step upwards; above the root there is nothing, so /../a
        // becomes /a.
        parts.push_back(el);
      }
      continue;
    }
    parts.push_back(el);
  }
  std::string out = rooted ? "/" : "";
  for (size_t k = 0; k < parts.size(); k++) {
    if (k > 0) out += '/';
    out += parts[k];
  }
  return out.empty() ? "." : out;
}

std::string ExtractFilePath(std::string_view path) {
  std::string p(path);
  for (char& c : p) {
    if (c == '\\') c = '/';
  }
  size_t slash = p.rfind('/');
  if (slash == std::string::npos) return ".";
  // The slash itself is kept, so that /f gives the root and not ".".
  return CleanPath(std::string_view(p).substr(0, slash + 1));
}

std::string PathBase(std::string_view path) {
  if (path.empty()) return ".";
  while (!path.empty() && (path.back() == '/' || path.back() == '\\')) path.remove_suffix(1);
  if (path.empty()) return "/";
  size_t sep = path.find_last_of("/\\");
  if (sep != std::string_view::npos) path.remove_prefix(sep + 1);
  return std::string(path);
}

std::string ExtractFileNameWithOutPathAndExt(std::string_view path) {
  std::string base = PathBase(path);
  size_t dot = base.rfind('.');
  // Only the last dot counts: a.tar.gz gives a.tar, and .hidden gives empty text.
  if (dot != std::string::npos) base.resize(dot);
  return base;
}

std::pair<bool, Error> PathExists(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) == 0) return {true, Error()};
  // Only ENOENT means absence. A plain file in the middle of the path gives ENOTDIR, which is
  // returned as an error.
  if (errno == ENOENT) return {false, Error()};
  return {false, OsError("stat", path, errno)};
}

bool FileIsExists(const std::string& path) {
  struct stat st;
  // Every stat failure reads as false; PathExists tells the cases apart.
  return ::stat(path.c_str(), &st) == 0;
}

bool ForceCreatePath(const std::string& dir) { return MakeDirs(dir) == 0; }

Error ForceCreateFilePath(const std::string& path) {
  std::string dir = ExtractFilePath(path);
  if (PathExists(dir).first) return Error();
  if (int err = MakeDirs(dir)) return OsError("mkdir", dir, err);
  return Error();
}

Error RewriteFile(const std::string& path, std::string_view data) {
  // The old content is gone once open succeeds, so a failing write leaves only part of the new
  // data.
  Fd f{::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666)};
  if (f.fd < 0) return OsError("open", path, errno);
  int64_t written = 0;
  return WriteAll(f.fd, data, path, &written);
}

std::pair<std::string, Error> ReadFile(const std::string& path) {
  Fd f{::open(path.c_str(), O_RDONLY | O_CLOEXEC)};
  if (f.fd < 0) return {std::string(), OsError("open", path, errno)};
  std::string out;
  char buf[8192];
  for (;;) {
    ssize_t n = ::read(f.fd, buf, sizeof buf);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      return {out, OsError("read", path, errno)};
    }
    out.append(buf, static_cast<size_t>(n));
  }
  return {out, Error()};
}

std::pair<int64_t, Error> NewFileFromReader(const std::string& path, std::istream& reader) {
  Fd f{::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666)};
  if (f.fd < 0) return {0, OsError("open", path, errno)};
  int64_t written = 0;
  char buf[1024];
  for (;;) {
    reader.read(buf, sizeof buf);
    std::streamsize n = reader.gcount();
    // A read that reaches the end may still carry data: write it first.
    if (n > 0) {
      if (Error err = WriteAll(f.fd, std::string_view(buf, static_cast<size_t>(n)), path, &written)) {
        return {written, err};
      }
    }
    // bad means that the stream itself broke, while a plain end of input leaves the loop below as
    // success.
    if (reader.bad()) return {written, NewError("read error")};
    if (!reader) break;
  }
  return {written, Error()};
}

// With a cap of 4, "abcdef" and an LF give abcd as kPiece, ef as kLine, then kEnd.
LineReader::Result LineReader::Next(std::string& out) {
  out.clear();
  // Bytes come straight from the buffer, so the stream's state flags stay as they are and the
  // buffer's exceptions reach the catch below.
  std::streambuf* sb = in_.rdbuf();
  if (carry_cr_) {
    // The held CR goes first, so an LF that follows can strip it as part of the line end.
    out.push_back('\r');
    carry_cr_ = false;
  }
  bool ended = false;
  try {
    while (out.size() < cap_) {
      int c = sb ? sb->sbumpc() : std::char_traits<char>::eof();
      if (c == std::char_traits<char>::eof()) {
        ended = true;
        break;
      }
      out.push_back(static_cast<char>(c));
      if (c == '\n') break;
    }
  } catch (const std::exception& e) {
    err_ = NewError(e.what());
    return Result::kError;
  }
  if (!out.empty() && out.back() == '\n') {
    out.pop_back();
    if (!out.empty() && out.back() == '\r') out.pop_back();
    return Result::kLine;
  }
  // Input that stops without an LF still yields its last line.
  if (ended) return out.empty() ? Result::kEnd : Result::kLine;
  // A full piece: keep a trailing CR for the next one, it may start a CR LF.
  if (!out.empty() && out.back() == '\r') {
    out.pop_back();
    carry_cr_ = true;
  }
  return Result::kPiece;
}

std::pair<int64_t, Error> ReadLinePieces(std::istream& reader, size_t cap, const LineVisitor& visitor) {
  LineReader lines(reader, cap);
  std::string piece;
  for (int64_t i = 0;; i++) {
    switch (lines.Next(piece)) {
      case LineReader::Result::kEnd:
        return {i, Error()};
      case LineReader::Result::kError:
        return {i, lines.err()};
      // Whole lines and pieces are passed on alike, so the visitor cannot tell them apart.
      default:
        // The refused piece is not counted: refusing index 2 returns 2, for pieces 0 and 1.
        if (!visitor(i, piece)) return {i, Error()};
    }
  }
}

std::pair<int64_t, Error> ReadPerLine(std::istream& reader, const LineVisitor& visitor) {
  return ReadLinePieces(reader, 1096, visitor);
}

std::pair<int64_t, Error> ReadPerLineFile(const std::string& path, int64_t offset, const LineVisitor& visitor) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return {0, OsError("open", path, errno)};
  // An offset inside a line makes the rest of that line piece 0.
  if (offset > 0) in.seekg(offset);
  return ReadPerLine(in, visitor);
}

}  // namespace corekit
