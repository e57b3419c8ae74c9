/*
 * Turns a Range header into start and length pairs that lie inside the content, and builds the
 * text that frames several of them in one multipart body. ParseRange clamps each part to the
 * content size, so later code can seek and copy without checking bounds again. RangesMIMESize adds
 * up the same strings that RangePartHead and RangesClose produce, which keeps the declared length
 * equal to what is written.
 */
#include "hux/goutils/httpfs/http_range.h"

#include "corekit/format.h"
#include "corekit/text_convert.h"
#include "corekit/text_trim.h"

namespace httpfs {
namespace {

const corekit::Error& ErrInvalidRange() {
  static const corekit::Error& err = corekit::NewProcessError("invalid range");
  return err;
}

}  // namespace

std::string HttpRange::ContentRange(int64_t size) const {
  // The last position is inclusive: start 0 and length 500 of 1000 bytes give "bytes 0-499/1000".
  return corekit::Sprintf("bytes %d-%d/%d", start, start + length - 1, size);
}

// ServeContent compares a parse error with this one to decide whether the reply states the content
// size.
const corekit::Error& ErrNoOverlap() {
  static const corekit::Error& err = corekit::NewProcessError("invalid range: failed to overlap");
  return err;
}

std::pair<std::vector<HttpRange>, corekit::Error> ParseRange(std::string_view header, int64_t size) {
  std::vector<HttpRange> out;
  if (header.empty()) return {out, corekit::Error()};
  constexpr std::string_view kBytes = "bytes=";
  // The match is exact, case included; another unit is malformed rather than ignored.
  if (header.substr(0, kBytes.size()) != kBytes) return {{}, ErrInvalidRange()};
  header.remove_prefix(kBytes.size());
  bool dropped = false;
  while (true) {
    size_t comma = header.find(',');
    std::string part = corekit::Trim(header.substr(0, comma));
    // Empty list items are skipped, so "bytes=0-1,,5-6" gives two ranges and a bare "bytes=" gives
    // none, without an error.
    if (!part.empty()) {
      size_t dash = part.find('-');
      if (dash == std::string_view::npos) return {{}, ErrInvalidRange()};
      std::string first = corekit::Trim(part.substr(0, dash)), last = corekit::Trim(part.substr(dash + 1));
      HttpRange r;
      // "-500" of 2000 bytes gives start 1500 and length 500; "-5000" is cut to the whole content.
      // A lone "-" and "--5" are malformed.
      if (first.empty()) {
        // The last n bytes.
        auto n = last.empty() || last[0] == '-' ? std::nullopt : corekit::ParseInt64(last, 10);
        if (!n || *n < 0) return {{}, ErrInvalidRange()};
        // Such a part is well formed but selects no bytes, so it is only noted and the other parts
        // still count.
        if (*n == 0 || size == 0) {
          dropped = true;
        } else {
          r.start = size - std::min(*n, size);
          r.length = size - r.start;
          out.push_back(r);
        }
      } else {
        auto s = corekit::ParseInt64(first, 10);
        if (!s || *s < 0) return {{}, ErrInvalidRange()};
        // The end is not parsed here: "900-x" against 500 bytes is dropped, not refused.
        if (*s >= size) {
          dropped = true;
        } else {
          r.start = *s;
          if (last.empty()) {
            r.length = size - r.start;
          } else {
            auto e = corekit::ParseInt64(last, 10);
            if (!e || *e < r.start) return {{}, ErrInvalidRange()};
            // The end is inclusive and may lie past the content: "100-9999" of 500 bytes gives 499
            // - 100 + 1 = 400.
            r.length = std::min(*e, size - 1) - r.start + 1;
          }
          out.push_back(r);
        }
      }
    }
    if (comma == std::string_view::npos) break;
    header.remove_prefix(comma + 1);
  }
  // One usable part is enough for success: "0-9,900-" of 500 bytes returns just the first ten
  // bytes.
  if (dropped && out.empty()) return {{}, ErrNoOverlap()};
  return {out, corekit::Error()};
}

// Bytes that several ranges share are counted once for each range.
int64_t SumRangesSize(const std::vector<HttpRange>& ranges) {
  int64_t sum = 0;
  for (const auto& r : ranges) sum += r.length;
  return sum;
}

std::string RangePartHead(const std::string& boundary, size_t i, const HttpRange& r, std::string_view contentType,
                          int64_t size) {
  // Later parts begin with a line break that ends the data of the part before; the first has no
  // data before it.
  return std::string(i == 0 ? "" : "\r\n") + "--" + boundary + "\r\nContent-Range: " + r.ContentRange(size) +
         "\r\nContent-Type: " + std::string(contentType) + "\r\n\r\n";
}

std::string RangesClose(const std::string& boundary) { return "\r\n--" + boundary + "--\r\n"; }

// Boundary, type and size must be the ones later passed to RangePartHead, or the announced length
// will not fit the body.
int64_t RangesMIMESize(const std::vector<HttpRange>& ranges, const std::string& boundary,
                       std::string_view contentType, int64_t size) {
  int64_t total = static_cast<int64_t>(RangesClose(boundary).size());
  for (size_t i = 0; i < ranges.size(); i++) {
    total += static_cast<int64_t>(RangePartHead(boundary, i, ranges[i], contentType, size).size()) + ranges[i].length;
  }
  return total;
}

}  // namespace httpfs
