// JSON templates of status and report values, shared by the exchange and
// status-output handles. Thread-safe (no state).
#pragma once

#include <string>
#include <string_view>

#include "corekit/object.h"
#include "hux/MyProj/wrapper/super_value.h"

namespace plgbase {

// The template for use now: file-name placeholders, "$plugid$" with the
// owner's plugin id (empty without owner or GetPlugID), "$now$" with the
// local time stamp.
std::string PrepareTempl(std::string_view templ, const corekit::ObjectPtr& owner);

// The template text parsed; an empty object when it is empty or does not
// parse.
wrapper::SuperValue ParseReport(const std::string& text, bool pooled);

}  // namespace plgbase
