// The platform's fixed I/O errors, one value each, compared by identity (==).
#pragma once

#include "corekit/error.h"

namespace corekit {

extern const Error& ErrClosedPipe;  // "io: read/write on closed pipe"

}  // namespace corekit
