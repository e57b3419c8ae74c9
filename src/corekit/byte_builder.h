// corekit::BytesBuilder: the core library's growable byte buffer for texts,
// binary records and bit fields (operations in corekit/byte_builder_core.h),
// and small helpers on plain byte lists. One thread at a time per builder.
#pragma once

#include <string>
#include <string_view>

#include "corekit/bit_access.h"
#include "corekit/byte_builder_core.h"

namespace corekit {

class BytesBuilder : public BasicBytesBuilder<BytesBuilder> {
 public:
  // Removes the bytes start to end (both included), or cuts at start when
  // end reaches the length.
  BytesBuilder& DeleteStart2End(int64_t start, int64_t end);
};

extern template class BasicBytesBuilder<BytesBuilder>;

inline BytesBuilder NewBytesBuilder() { return BytesBuilder(); }

// Copies of byte lists that share nothing with the source.
std::string CloneBytes(std::string_view bytes);
std::string CloneBytesEx(std::string_view bytes);

}  // namespace corekit
