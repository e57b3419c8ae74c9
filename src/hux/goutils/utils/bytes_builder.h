// utils::BytesBuilder: the toolkit's growable byte buffer for texts, binary
// records and the bit fields RTCM 3 frames are packed with (operations in
// corekit/byte_builder_core.h; the type is distinct from
// corekit::BytesBuilder), and helpers on plain byte lists.
// One thread at a time per builder.
#pragma once

#include <cstdint>
#include <istream>
#include <span>

#include "corekit/bit_access.h"
#include "corekit/byte_builder_core.h"
#include "corekit/error.h"

namespace utils {

class BytesBuilder : public corekit::BasicBytesBuilder<BytesBuilder> {};

inline BytesBuilder NewBytesBuilder() { return BytesBuilder(); }

// Bit fields, most significant bit first (see corekit/bit_access.h).
using corekit::GetBitI32;
using corekit::GetBitU;
using corekit::GetBitU64;
using corekit::SetBitU64;

using corekit::CheckByteIn;
using corekit::TrimRightBytes;

// Reads until the first n bytes of dest are filled (n = 0 or n past dest:
// all of dest). A stream that ends first gives the error "EOF", a failing
// one "read error"; the bytes read so far stay in dest.
corekit::Error ReadLBytes(std::istream& reader, std::span<char> dest, int64_t n);

}  // namespace utils

extern template class corekit::BasicBytesBuilder<utils::BytesBuilder>;
