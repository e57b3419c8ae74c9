// The creation function shape most plugin types share: a new plugin whose
// id is the text first argument, never failing. Thread-safe.
#pragma once

#include <any>
#include <memory>
#include <string>
#include <utility>

#include "corekit/args.h"
#include "corekit/error.h"
#include "corekit/object.h"

namespace plgbase {

// P derives from PlgBase.
template <class P>
std::pair<std::any, corekit::Error> CreatePlugWithID(const corekit::Args& args) {
  auto p = std::make_shared<P>();
  if (!args.empty()) {
    if (const auto* id = std::any_cast<std::string>(&args[0])) p->PlugId = *id;
  }
  return {corekit::ObjectPtr(p), {}};
}

}  // namespace plgbase
