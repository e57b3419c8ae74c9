#include "corekit/values.h"

namespace corekit {

const Error ErrUnsupported = NewError("unsupported");
const Error ErrInvalidObject = NewError("invalid object");

}  // namespace corekit
