/*
 * Binds each process-wide error name to one object made by NewProcessError.
 */
#include "corekit/values.h"

namespace corekit {

const Error& ErrUnsupported = NewProcessError("unsupported");
const Error& ErrInvalidObject = NewProcessError("invalid object");

}  // namespace corekit
