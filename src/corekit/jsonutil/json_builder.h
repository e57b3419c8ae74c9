// jsonutil::JSONBuilder writes flat one-line JSON objects from key/value
// lists (key, value, key, value ...) straight into a corekit::BytesBuilder,
// for status texts and log lines. Values are single literals or quoted
// texts; nested objects are the caller's. Operations in
// corekit/json_builder_core.h. One thread at a time per builder; the free
// functions keep no state.
#pragma once

#include <string>

#include "corekit/args.h"
#include "corekit/byte_builder.h"
#include "corekit/json_builder_core.h"

namespace jsonutil {

// The JSON text of one value.
using corekit::json_detail::ToJSONValString;

class JSONBuilder : public corekit::BasicJSONBuilder<JSONBuilder, corekit::BytesBuilder> {};

inline JSONBuilder NewJSONBuilder() { return JSONBuilder(); }

// The text of one object made from the list.
std::string BuildJSONString(const corekit::Args& kvs);

}  // namespace jsonutil
