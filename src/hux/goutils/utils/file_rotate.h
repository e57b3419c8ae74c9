// Moving log files aside by numbered names, and free names for new files.
// Thread-safe as far as the file system is: two callers rotating the same
// path at once race like two shells would.
#pragma once

#include <string>

#include "corekit/error.h"

namespace utils {

// Moves path aside so that a new file can start under its name: path.99
// becomes path.100 (replacing it), ... path.1 becomes path.2, then path
// becomes path.1. A missing path is no error; a symbolic link is rotated
// as the link. Failed renames of numbered copies are counted and reported
// on standard error, and the rotation goes on; a failed last rename is
// returned.
corekit::Error CheckRotateFile(const std::string& path);

// path when it does not exist, else the first free "<dir>/<name>.<i><ext>"
// for i = 1, 2, ... (up/a.txt gives up/a.1.txt, then up/a.2.txt).
std::string NewFileNameIfExistsThenIncSN(const std::string& path);

}  // namespace utils
