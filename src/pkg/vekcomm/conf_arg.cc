/*
 * Reads only the first argument, with pointer any_casts, so that another type yields an empty map
 * instead of an exception.
 */
#include "pkg/vekcomm/conf_arg.h"

#include <string>

namespace vekcomm {

corekit::StrMap ConfMapOf(const corekit::Args& args) {
  corekit::StrMap conf;
  if (args.empty()) return conf;
  if (const auto* m = std::any_cast<corekit::StrMap>(&args[0])) return *m;
  if (const auto* s = std::any_cast<std::string>(&args[0])) conf.URLFormDecode(*s);
  return conf;
}

}  // namespace vekcomm
