#include "hux/goutils/utils/json_builder.h"

#include "hux/goutils/utils/text_escape.h"

namespace utils {

JSONBuilder& JSONBuilder::AddEscapeStr(std::string_view key, std::string_view value) {
  std::string member = "\"";
  member.append(key).append("\":\"").append(EscapeJsonStr(value)).push_back('"');
  return append(member);
}

std::string BuildJSONString(const corekit::Args& kvs) {
  JSONBuilder b;
  b.AddObject(kvs);
  return b.String();
}

std::string BuildJSONBytes(const corekit::Args& kvs) { return BuildJSONString(kvs); }

}  // namespace utils
