// The settings rules of the network plugins: text keys are applied only
// when present and non-empty, so a later definition cannot clear them.
// Thread rules are the caller's.
#pragma once

#include <any>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

#include "corekit/error.h"
#include "hux/MyProj/wrapper/super_value.h"

namespace plgnet {

// Takes the key's text when present, non-empty and different; true when
// the field changed.
bool ApplyConfText(const wrapper::SuperValue& conf, std::string_view key, std::string& field);
// The same for a boolean text (corekit::TryStrToBool).
bool ApplyConfBool(const wrapper::SuperValue& conf, std::string_view key, bool& field);

// plgbase::HandleObjectNotify with configure standing in for ReloadConf.
std::pair<std::any, corekit::Error> OnConfOrRelease(
    int64_t event, const std::any& data, const std::function<corekit::Error(const wrapper::SuperValue&)>& configure,
    const std::function<void()>& release);

}  // namespace plgnet
