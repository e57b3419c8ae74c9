/*
 * Limits dotted paths by counting dots plus one as steps, so an empty path is one step and 64
 * still pass.
 */
#include "qvsvalue/tree_bounds.h"

#include <algorithm>
#include <string>

namespace qvsvalue {

corekit::Error CheckPathSteps(std::string_view path) {
  const size_t steps = static_cast<size_t>(std::count(path.begin(), path.end(), '.')) + 1;
  if (steps <= kMaxPathSteps) return corekit::Error();
  return corekit::NewError("path has more than " + std::to_string(kMaxPathSteps) + " steps");
}

}  // namespace qvsvalue
