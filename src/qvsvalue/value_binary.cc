// Byte-string and extension nodes, and value files.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "qvsvalue/qv_value.h"
#include "qvsvalue/value_file.h"

namespace qvsvalue {

namespace {

// errnum is passed by value, so errno is read before the string building and close calls that
// could change it. It is also kept as the error's code.
corekit::Error OsError(const char* op, const std::string& path, int errnum) {
  return corekit::NewError(std::string(op) + " " + path + ": " + std::strerror(errnum), errnum);
}

}  // namespace

std::pair<std::string, corekit::Error> ReadFile(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {std::string(), OsError("open", path, errno)};
  struct stat st;
  // The size is only a hint, and 0 when fstat fails; the loop below reads until the end whatever
  // it says.
  const size_t size = ::fstat(fd, &st) == 0 ? static_cast<size_t>(st.st_size) : 0;
  std::string data;
  // One byte more than the size leaves room for the read that reports the end: a 5000-byte file
  // needs no doubling. The floor of 512 serves files that report size 0.
  data.resize(std::max<size_t>(size + 1, 512));
  size_t n = 0;
  corekit::Error err;
  for (;;) {
    if (n == data.size()) data.resize(data.size() * 2);
    const ssize_t got = ::read(fd, data.data() + n, data.size() - n);
    if (got > 0) {
      n += static_cast<size_t>(got);
    } else if (got == 0) {
      break;
    } else if (errno != EINTR) {
      err = OsError("read", path, errno);
      break;
    }
  }
  ::close(fd);
  // After a read error the caller gets the part read so far together with the error.
  data.resize(n);
  return {std::move(data), err};
}

std::string_view QvValue::Binary() const {
  if (DataType == kBinary) return fstrvalue.view();
  // An extension node keeps its type in the first byte, with the payload behind it. The result is
  // a view into the node's text.
  if (DataType == kExt && !fstrvalue.empty()) return fstrvalue.view().substr(1);
  return {};
}

size_t QvValue::BinLen() const { return Binary().size(); }

uint8_t QvValue::BinExtType() const {
  return DataType == kExt && !fstrvalue.empty() ? static_cast<uint8_t>(fstrvalue.view()[0]) : 0;
}

void QvValue::SetExtType(uint8_t type) {
  if (DataType != kExt || ReadOnly()) return;
  // Works on a copy, because fstrvalue may be a view of bytes the node does not own.
  std::string bytes(fstrvalue.view());
  if (bytes.empty()) bytes.push_back(0);
  bytes[0] = static_cast<char>(type);
  fstrvalue = QvText::Copy(bytes);
}

void QvValue::SetBinary(std::string_view bytes, bool copy) {
  // The type byte and payload must lie side by side, so this branch copies even when copy is
  // false.
  if (DataType == kExt && !fstrvalue.empty()) {
    std::string data(1, fstrvalue.view()[0]);
    data += bytes;
    fstrvalue = QvText::Copy(data);
    return;
  }
  // Without a type byte there is no extension to keep, so the node becomes a byte string. With
  // copy false, the caller's bytes must then outlive their use here.
  if (DataType == kExt) Reset(kBinary);
  if (DataType == kBinary) fstrvalue = copy ? QvText::Copy(bytes) : QvText::View(bytes);
}

corekit::Error QvValue::SaveBinaryToFile(const std::string& path) const {
  // Other kinds report success without creating or truncating a file.
  if (DataType != kBinary && DataType != kExt) return corekit::Error();
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return OsError("open", path, errno);
  std::string_view data = Binary();
  corekit::Error err;
  while (!data.empty()) {
    const ssize_t put = ::write(fd, data.data(), data.size());
    if (put < 0) {
      if (errno == EINTR) continue;
      err = OsError("write", path, errno);
      break;
    }
    // A write may take only part of the data, so the loop goes on with the rest.
    data.remove_prefix(static_cast<size_t>(put));
  }
  // close can report a delayed write failure; an earlier error takes precedence.
  if (::close(fd) != 0 && !err) err = OsError("close", path, errno);
  return err;
}

corekit::Error QvValue::SetBinaryFromFile(const std::string& path) {
  if (DataType != kBinary && DataType != kExt) return corekit::Error();
  auto [data, err] = ReadFile(path);
  // Returning here leaves the node's former bytes untouched.
  if (err) return err;
  // The copy is required, since data ends with this function.
  SetBinary(data, true);
  return corekit::Error();
}

}  // namespace qvsvalue
