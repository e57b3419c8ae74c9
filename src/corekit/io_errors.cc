#include "corekit/io_errors.h"

namespace corekit {

const Error& ErrClosedPipe = NewProcessError("io: read/write on closed pipe");

}  // namespace corekit
