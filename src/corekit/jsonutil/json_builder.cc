#include "corekit/jsonutil/json_builder.h"

namespace jsonutil {

std::string BuildJSONString(const corekit::Args& kvs) {
  JSONBuilder b;
  b.AddObject(kvs);
  return b.String();
}

}  // namespace jsonutil
