// Files that hold account data: written to a temporary file readable by
// the owner only and renamed into place, so a reader never sees half a
// file and nobody else can read it. Thread-safe (no state).
#pragma once

#include <string>
#include <string_view>

#include "corekit/error.h"

namespace plgutils {

// Creates the directory when missing; the file gets the mode 0600.
corekit::Error WritePrivateFile(const std::string& path, std::string_view data);

}  // namespace plgutils
