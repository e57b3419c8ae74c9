// Reading, writing, copying and digesting files, and reading streams line
// by line. File creation uses the modes 0666 (files) and 0777 (directories)
// before the umask. File-system errors come back unchanged ("<op> <path>:
// <reason>", code errno). Thread-safe.
#pragma once

#include <cstdint>
#include <istream>
#include <string>
#include <string_view>
#include <utility>

#include "corekit/error.h"
#include "corekit/files.h"

namespace utils {

// true when the path can be queried (file or directory).
using corekit::FileIsExists;
// (true, none) exists; (false, none) does not; (false, error) otherwise.
using corekit::PathExists;
// Creates the directory with its parents; true also when it existed.
using corekit::ForceCreatePath;
// Creates the directory part of a file path unless it exists.
using corekit::ForceCreateFilePath;
using corekit::ReadFile;
using corekit::RewriteFile;
// Copies a reader into a created or truncated file in 1024-byte chunks.
using corekit::NewFileFromReader;
using corekit::LineVisitor;

std::pair<int64_t, corekit::Error> FileSize(const std::string& path);
// RewriteFile returning the bytes written; a short write fails with
// "short write".
std::pair<int64_t, corekit::Error> NewFileData(const std::string& path, std::string_view data);
// (bytes copied, error); the destination is created or truncated.
std::pair<int64_t, corekit::Error> CopyFile(const std::string& src, const std::string& dst);
corekit::Error RenameFile(const std::string& oldpath, const std::string& newpath);
// 32 lower-case hexadecimal digits; the open error's text when the file
// cannot be opened (read errors are ignored). Callers that must tell a
// digest from a failure use MD5SumFileEx.
std::string MD5SumFile(const std::string& path);
// (digest, none), or ("", the open or read error).
std::pair<std::string, corekit::Error> MD5SumFileEx(const std::string& path);
// For a status page: the digest, or "md5计算失败:%s" with the reason, so
// that a failure never reads as an empty digest.
std::string MD5SumFileText(const std::string& path);

// Lines without their ends (LF or CR LF); a line longer than 4096 bytes
// reaches the visitor as several pieces, each counted as a line.
// (lines the visitor accepted, read error or none).
std::pair<int64_t, corekit::Error> ReadPerLine(std::istream& reader, const LineVisitor& visitor);
// The same with the pieces of a long line joined: the visitor sees each
// whole line once, also a last one cut short by the end or an error.
std::pair<int64_t, corekit::Error> ReadPerLineEx(std::istream& reader, const LineVisitor& visitor);

}  // namespace utils
