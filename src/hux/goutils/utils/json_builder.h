// utils::JSONBuilder writes flat one-line JSON objects from key/value lists
// (key, value, key, value ...) straight into a utils::BytesBuilder, for
// status replies and messages. Values are single literals or quoted texts;
// nested objects are the caller's. Operations in corekit/json_builder_core.h
// (the type is distinct from jsonutil::JSONBuilder). One thread at a time
// per builder; the free functions keep no state.
#pragma once

#include <string>
#include <string_view>

#include "corekit/args.h"
#include "corekit/json_builder_core.h"
#include "hux/goutils/utils/bytes_builder.h"

namespace utils {

// The JSON text of one value.
using corekit::json_detail::ToJSONValString;

class JSONBuilder : public corekit::BasicJSONBuilder<JSONBuilder, BytesBuilder> {
 public:
  // "key":"value" with the value escaped by EscapeJsonStr (plain ASCII).
  JSONBuilder& AddEscapeStr(std::string_view key, std::string_view value);
};

inline JSONBuilder NewJSONBuilder() { return JSONBuilder(); }

// One object made from the list, as text and as bytes.
std::string BuildJSONString(const corekit::Args& kvs);
std::string BuildJSONBytes(const corekit::Args& kvs);

}  // namespace utils
