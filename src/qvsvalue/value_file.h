// Whole-file reading for value files. Errors are "<op> <path>: <reason>"
// with the errno as code. Thread-safe.
#pragma once

#include <string>
#include <utility>

#include "corekit/error.h"

namespace qvsvalue {

// The whole file; on a read error the bytes read so far and the error.
std::pair<std::string, corekit::Error> ReadFile(const std::string& path);

}  // namespace qvsvalue
