#include "corekit/byte_builder.h"

#include "corekit/byte_builder_core_inl.h"

namespace corekit {

template class BasicBytesBuilder<BytesBuilder>;

BytesBuilder& BytesBuilder::DeleteStart2End(int64_t start, int64_t end) {
  if (end < Len()) return Delete(start, end - start + 1);
  return Delete2End(start);
}

std::string CloneBytes(std::string_view bytes) { return std::string(bytes); }

std::string CloneBytesEx(std::string_view bytes) { return std::string(bytes); }

}  // namespace corekit
