// The process-wide factory: creation functions by type name and named
// values by name. Names are exact byte strings (case matters, nothing is
// trimmed, "" is an ordinary name).
//
// Thread-safe. Creation functions are registered during package set-up
// (each package's explicit Register...() call); named values change at any
// time. Creation functions and walk visitors run without the factory's lock
// held, so they may create further objects or read named values.
#pragma once

#include <any>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "corekit/args.h"
#include "corekit/error.h"

namespace factory {

// Returns (object, error); a function may return neither.
using t_createfun = std::function<std::pair<std::any, corekit::Error>(const corekit::Args& args)>;

// A second registration of a name writes "<name> is registed" to standard
// error and fails with "<name> is registed!"; the first one stays. A null
// function counts as absent and may be registered over without a notice.
corekit::Error RegisterCreateFunc(const std::string& name, t_createfun fn);

// The creation function's results, unchanged; args are passed as given.
// Unregistered name: (none, "[<name>]未注册创建方法").
std::pair<std::any, corekit::Error> CreateInstance(const std::string& name, const corekit::Args& args = {});

// The names with a registered (non-null) creation function, sorted.
std::vector<std::string> CreateFuncNames();

// Stores or overwrites a named value.
void RegisterVar(const std::string& name, std::any value);
// The stored value, or none when absent.
std::any GetVar(const std::string& name);
void RemoveVar(const std::string& name);

// Visits the named values in no fixed order until the visitor returns true.
// The walk runs over a copy taken under the lock, so the visitor may read
// or change named values; changes made meanwhile are not seen.
void RangeVarListEx(const std::function<bool(const std::string& name, const std::any& value)>& visitor);

}  // namespace factory
