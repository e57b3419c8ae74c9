/*
 * Wraps file size, writing, copying, renaming, MD5 digests and line reading, handing failures back
 * as error values or texts. The three MD5 functions share Digest and differ in how they show a
 * failure. The two line readers use the same piece size, but ReadPerLineEx joins the pieces of a
 * long line before it calls the visitor.
 */
#include "hux/goutils/utils/file_ops.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <memory>

#include "corekit/format.h"

namespace utils {

std::pair<int64_t, corekit::Error> FileSize(const std::string& path) {
  struct stat st;
  // stat follows symbolic links, so the size is that of the target.
  if (::stat(path.c_str(), &st) != 0) return {0, corekit::OsError("stat", path, errno)};
  return {static_cast<int64_t>(st.st_size), corekit::Error()};
}

std::pair<int64_t, corekit::Error> NewFileData(const std::string& path, std::string_view data) {
  if (corekit::Error err = RewriteFile(path, data)) return {0, err};
  return {static_cast<int64_t>(data.size()), corekit::Error()};
}

std::pair<int64_t, corekit::Error> CopyFile(const std::string& src, const std::string& dst) {
  std::ifstream in(src, std::ios::binary);
  if (!in) return {0, corekit::OsError("open", src, errno)};
  // Streams the source into the target instead of loading it into one string first.
  return NewFileFromReader(dst, in);
}

corekit::Error RenameFile(const std::string& oldpath, const std::string& newpath) {
  // On POSIX an existing target file is replaced in one step; a move to another file system fails
  // and comes back as an error.
  if (::rename(oldpath.c_str(), newpath.c_str()) != 0) {
    return corekit::OsError("rename", oldpath + " " + newpath, errno);
  }
  return corekit::Error();
}

namespace {

// The digest of the bytes the file held when it was opened (a file that
// grows meanwhile still gives the digest of what it held). An open failure
// gives no digest; a read failure the digest of what was read before it,
// with the error.
std::pair<std::string, corekit::Error> Digest(const std::string& path) {
  constexpr int64_t kChunk = 8192;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {std::string(), corekit::OsError("open", path, errno)};
  struct stat st {};
  const int64_t size = ::fstat(fd, &st) == 0 ? static_cast<int64_t>(st.st_size) : 0;
  // Frees the context on every return path; the descriptor has no such owner and is closed by hand
  // on each one.
  std::unique_ptr<EVP_MD_CTX, void (*)(EVP_MD_CTX*)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_md5(), nullptr) != 1) {
    ::close(fd);
    return {std::string(), corekit::NewError("md5: no digest context")};
  }
  corekit::Error readErr;
  char buf[kChunk];
  // Reads no more than the size taken at opening. For 10000 bytes the first read asks for 8192
  // and, if that is filled, the next for 1808; a short read just leaves more for the next round.
  for (int64_t left = size; left > 0;) {
    const ssize_t n = ::read(fd, buf, static_cast<size_t>(std::min(left, kChunk)));
    // A signal interrupted the read before it delivered anything, so it is tried again with left
    // unchanged.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) readErr = corekit::OsError("read", path, errno);
    // A result of 0 means that the file has become shorter since it was opened; without this exit
    // the loop would never end.
    if (n <= 0) break;
    EVP_DigestUpdate(ctx.get(), buf, static_cast<size_t>(n));
    left -= n;
  }
  ::close(fd);
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  EVP_DigestFinal_ex(ctx.get(), md, &len);
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  // MD5 gives 16 bytes, hence 32 lower-case hex digits, the high half of each byte first.
  for (unsigned int i = 0; i < len; i++) {
    out += kDigits[md[i] >> 4];
    out += kDigits[md[i] & 15];
  }
  return {std::move(out), readErr};
}

}  // namespace

std::string MD5SumFile(const std::string& path) {
  auto [digest, err] = Digest(path);
  // The digest is empty only when the file could not be opened or no context was set up, and the
  // error text then takes its place. After a read error the digest of the part read is returned,
  // unlike in MD5SumFileEx.
  return digest.empty() ? err.Error() : digest;
}

std::pair<std::string, corekit::Error> MD5SumFileEx(const std::string& path) {
  auto [digest, err] = Digest(path);
  if (err) return {std::string(), err};
  return {std::move(digest), corekit::Error()};
}

std::string MD5SumFileText(const std::string& path) {
  auto [digest, err] = MD5SumFileEx(path);
  // Failure and digest share one string, so a caller can tell them apart only by the prefix.
  return err ? corekit::Sprintf("md5计算失败:%s", err) : digest;
}

std::pair<int64_t, corekit::Error> ReadPerLine(std::istream& reader, const LineVisitor& visitor) {
  return corekit::ReadLinePieces(reader, 4096, visitor);
}

std::pair<int64_t, corekit::Error> ReadPerLineEx(std::istream& reader, const LineVisitor& visitor) {
  corekit::LineReader lines(reader, 4096);
  std::string line;
  // Only a starting capacity, not a limit; longer lines make the string grow.
  line.reserve(8192);
  std::string piece;
  int64_t i = 0;
  for (;;) {
    auto result = lines.Next(piece);
    if (result == corekit::LineReader::Result::kEnd || result == corekit::LineReader::Result::kError) {
      // Text gathered without a closing line result is still delivered, after a read error as
      // well. The visitor's answer no longer matters here, and this tail is not added to the
      // returned count.
      if (!line.empty()) visitor(i, line);
      return {i, result == corekit::LineReader::Result::kError ? lines.err() : corekit::Error()};
    }
    line += piece;
    if (result == corekit::LineReader::Result::kPiece) continue;  // the line goes on
    // Indexes start at 0 and i grows only after the visitor agrees to go on, so a stop at the
    // third line returns 2.
    if (!visitor(i, line)) return {i, corekit::Error()};
    // Without this the next line would be appended to the one just delivered.
    line.clear();
    i++;
  }
}

}  // namespace utils
