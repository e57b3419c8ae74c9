#include "hux/goutils/utils/bytes_builder.h"

#include "corekit/byte_builder_core_inl.h"

template class corekit::BasicBytesBuilder<utils::BytesBuilder>;

namespace utils {

corekit::Error ReadLBytes(std::istream& reader, std::span<char> dest, int64_t n) {
  const size_t want = (n > 0 && static_cast<uint64_t>(n) <= dest.size()) ? static_cast<size_t>(n) : dest.size();
  // read() blocks until the count is reached or the stream ends.
  reader.read(dest.data(), static_cast<std::streamsize>(want));
  if (static_cast<size_t>(reader.gcount()) < want) {
    return corekit::NewError(reader.bad() || !reader.eof() ? "read error" : "EOF");
  }
  return corekit::Error();
}

}  // namespace utils
