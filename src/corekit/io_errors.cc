#include "corekit/io_errors.h"

namespace corekit {

const Error ErrClosedPipe = NewError("io: read/write on closed pipe");

}  // namespace corekit
