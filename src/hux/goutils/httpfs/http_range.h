// Byte ranges of a Range header (RFC 7233) against a content size, and the
// multipart/byteranges framing of several ranges. Thread-safe.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "corekit/error.h"

namespace httpfs {

struct HttpRange {
  int64_t start = 0;
  int64_t length = 0;

  // "bytes %d-%d/%d"
  std::string ContentRange(int64_t size) const;
};

// "invalid range: failed to overlap": every part lay beyond the content.
const corekit::Error& ErrNoOverlap();

// The ranges of a "bytes=" header; none for the empty header. A malformed
// header fails with "invalid range".
std::pair<std::vector<HttpRange>, corekit::Error> ParseRange(std::string_view header, int64_t size);

int64_t SumRangesSize(const std::vector<HttpRange>& ranges);

// The headers of part i ("--boundary" with the part's Content-Range and
// Content-Type), the text that closes the body, and the whole body's size.
std::string RangePartHead(const std::string& boundary, size_t i, const HttpRange& r, std::string_view contentType,
                          int64_t size);
std::string RangesClose(const std::string& boundary);
int64_t RangesMIMESize(const std::vector<HttpRange>& ranges, const std::string& boundary,
                       std::string_view contentType, int64_t size);

}  // namespace httpfs
