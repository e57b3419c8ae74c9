// The utility package's reading of a call's first argument as a value
// tree. Thread-safe (no state).
#pragma once

#include <utility>

#include "corekit/args.h"
#include "corekit/error.h"
#include "hux/MyProj/wrapper/super_value.h"

namespace plgutils {

// As plgbase::NewSVArgs, except that a value tree comes back itself, not a
// copy, and a tree made from URL-form text is never in the pooled arena.
std::pair<wrapper::SuperValue, corekit::Error> NewSVArgs(bool pooled, const corekit::Args& args);

}  // namespace plgutils
