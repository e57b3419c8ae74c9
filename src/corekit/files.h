// File and path helpers of the core library. Paths are UTF-8 text; the
// backslash counts as a separator only where a function says so.
// File-system errors come back unchanged as corekit::Error values whose
// text is "<op> <path>: <reason>" and whose code is the errno value.
// All functions are safe to call from any thread.
#pragma once

#include <cstdint>
#include <functional>
#include <istream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "corekit/error.h"

namespace corekit {

// The arguments the process was started with (the program path first),
// read once from the operating system.
const std::vector<std::string>& ProcessArgs();

// The directory of the program path, absolute and cleaned; a bare program
// name gives the working directory.
std::string GetCurrentDirectory();
std::string GetExecuteFileDirectory();

// "/bin/bash" when that file exists, else "/bin/sh".
const std::string& ShellPath();

// Lexical clean-up: repeated slashes merged, "." and ".." resolved, no
// trailing slash; "." for an empty result.
std::string CleanPath(std::string_view path);
// Backslashes become slashes, then the directory part, cleaned; "." when
// there is no slash.
std::string ExtractFilePath(std::string_view path);
// The last element; "/" and the backslash both separate, trailing ones
// are ignored; "." for empty text, "/" when only separators remain.
std::string PathBase(std::string_view path);
// PathBase without its last "." and what follows.
std::string ExtractFileNameWithOutPathAndExt(std::string_view path);

// (true, none) when the path exists, (false, none) when it does not,
// (false, error) for any other failure.
std::pair<bool, Error> PathExists(const std::string& path);
bool FileIsExists(const std::string& path);
// Creates the directory with its parents (mode 0777 before the umask);
// true when it exists afterwards.
bool ForceCreatePath(const std::string& dir);
// Creates the directory part of a file path unless it exists.
Error ForceCreateFilePath(const std::string& path);

Error RewriteFile(const std::string& path, std::string_view data);
std::pair<std::string, Error> ReadFile(const std::string& path);
// Copies the reader into a created or truncated file in chunks of up to
// 1024 bytes; (bytes written, error).
std::pair<int64_t, Error> NewFileFromReader(const std::string& path, std::istream& reader);

// Visitor of line readers: (line index from 0, line bytes) -> continue?
// The bytes are valid only during the call.
using LineVisitor = std::function<bool(int64_t index, std::string_view line)>;

// Reads a stream line by line without line ends (LF or CR LF), handing
// out pieces of at most `cap` bytes: a longer line arrives as several
// pieces, as a line exactly `cap` bytes long is followed by an empty one.
class LineReader {
 public:
  enum class Result { kLine, kPiece, kEnd, kError };
  LineReader(std::istream& in, size_t cap) : in_(in), cap_(cap) {}
  // kLine: a whole line (or its last piece); kPiece: a piece that the
  // next call continues; kEnd: no more input; kError: see err().
  Result Next(std::string& out);
  const Error& err() const { return err_; }

 private:
  std::istream& in_;
  size_t cap_;
  bool carry_cr_ = false;  // a CR held back from a full piece
  Error err_;
};

// Passes every piece of LineReader(reader, cap) to the visitor; returns
// (number of pieces the visitor accepted, read error or none).
std::pair<int64_t, Error> ReadLinePieces(std::istream& reader, size_t cap, const LineVisitor& visitor);
// ReadLinePieces with pieces of 1096 bytes.
std::pair<int64_t, Error> ReadPerLine(std::istream& reader, const LineVisitor& visitor);
// ReadPerLine over a file read from `offset` bytes on (when above 0).
std::pair<int64_t, Error> ReadPerLineFile(const std::string& path, int64_t offset, const LineVisitor& visitor);

// The error of a failed system call on a path: "<op> <path>: <reason>",
// code errnum.
Error OsError(std::string_view op, std::string_view path, int errnum);

}  // namespace corekit
