// Named values of the factory under names of any type (turned into text by
// VarToStr), and value functions that stand in for values computed at each
// look-up. Thread-safe; value functions run without the factory's lock.
#pragma once

#include <any>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>

#include "corekit/args.h"
#include "corekit/factory/factory.h"

namespace utils {

// A value computed when asked for: (sender, arguments) -> value.
using FactoryVarFunc = std::function<std::any(const std::any& sender, const corekit::Args& args)>;

// Text as it is; else GetStrValue's text; else the "%p" form.
std::string VarToStr(const std::any& name);

template <class N, class V>
void RegisterFactoryVar(N&& name, V&& value) {
  factory::RegisterVar(VarToStr(corekit::ToAny(std::forward<N>(name))), corekit::ToAny(std::forward<V>(value)));
}

template <class N>
void RegisterFactoryVarFunc(N&& name, FactoryVarFunc fn) {
  factory::RegisterVar(VarToStr(corekit::ToAny(std::forward<N>(name))), std::any(std::move(fn)));
}

template <class N>
void UnRegisterFactoryVar(N&& name) {
  factory::RemoveVar(VarToStr(corekit::ToAny(std::forward<N>(name))));
}

// (found, value): a value function is called with sender and args; an
// absent name or a stored none gives (false, none).
std::pair<bool, std::any> InvokeFactoryVarFuncText(const std::string& name, const std::any& sender,
                                                   const corekit::Args& args);

template <class N>
std::pair<bool, std::any> InvokeFactoryVarFunc(N&& name, const std::any& sender = {}, const corekit::Args& args = {}) {
  return InvokeFactoryVarFuncText(VarToStr(corekit::ToAny(std::forward<N>(name))), sender, args);
}

using VarFilter = std::function<bool(const std::string& name, const std::any& value)>;
using VarLess = std::function<bool(const std::string& name_a, const std::any& value_a, const std::string& name_b,
                                   const std::any& value_b)>;

// The named values (a value function by its result for no sender and no
// arguments) that filter keeps (all for a null filter), sorted by less when
// sortSwitch is 1, visited until visitor returns false.
void RangeFactoryVarsFuncEx(int64_t sortSwitch, const VarFilter& filter, const VarLess& less, const VarFilter& visitor);

}  // namespace utils
