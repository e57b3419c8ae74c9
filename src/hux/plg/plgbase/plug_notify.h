// The registry's object notices as most plugins answer them: kind 2
// configures, kind 1 releases. Thread rules are the plugin's own.
#pragma once

#include <any>
#include <cstdint>
#include <functional>
#include <utility>

#include "corekit/error.h"
#include "hux/MyProj/wrapper/plugin_interfaces.h"

namespace plgbase {

// Kind 2 runs plug.ReloadConf with the value tree (anything else fails
// with "非法的JSON配置"), kind 1 runs release (which may be empty), other
// kinds do nothing. The result value is always none.
std::pair<std::any, corekit::Error> HandleObjectNotify(int64_t event, const std::any& data, wrapper::IReloadConf& plug,
                                                       const std::function<void()>& release);

}  // namespace plgbase
