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

// A new P (a corekit::Object offering SetPlugID: PlgBase or
// IPlugin_SetID) with the id set when the first argument is a text.
template <class P>
std::shared_ptr<P> NewPlugWithID(const corekit::Args& args) {
  auto p = std::make_shared<P>();
  if (!args.empty()) {
    if (const auto* id = std::any_cast<std::string>(&args[0])) p->SetPlugID(*id);
  }
  return p;
}

template <class P>
std::pair<std::any, corekit::Error> CreatePlugWithID(const corekit::Args& args) {
  return {corekit::ObjectPtr(NewPlugWithID<P>(args)), {}};
}

}  // namespace plgbase
