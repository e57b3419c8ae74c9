// How the host reaches the utility plugins: their creation functions and
// the registry's object notices. Thread rules are the plugin's own.
#pragma once

#include <any>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "corekit/args.h"
#include "corekit/error.h"
#include "corekit/object.h"
#include "hux/MyProj/wrapper/super_value.h"

namespace plgutils {

// A new plugin of type P; a first text argument is its plugin id.
template <class P>
std::pair<std::any, corekit::Error> CreateWithID(const corekit::Args& args) {
  auto p = std::make_shared<P>();
  if (!args.empty()) {
    if (const auto* id = std::any_cast<std::string>(&args[0])) p->SetPlugID(*id);
  }
  return {std::any(corekit::ObjectPtr(p)), {}};
}

// Kind 2 configures with a value tree (anything else fails with
// "非法的JSON配置"), kind 1 releases (release may be empty), other kinds
// do nothing. The result value is always none.
std::pair<std::any, corekit::Error> HandleObjectNotify(int64_t event, const std::any& data,
                                                       const std::function<corekit::Error(const wrapper::SuperValue&)>& configure,
                                                       const std::function<void()>& release);

}  // namespace plgutils
