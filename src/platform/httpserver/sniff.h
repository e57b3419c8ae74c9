// Content-Type sniffing of a reply's first bytes, after the WHATWG MIME
// sniffing rules: HTML and XML openings, common image, audio, video, font
// and archive signatures, else plain text unless binary bytes show.
// Thread-safe.
#pragma once

#include <string>
#include <string_view>

namespace httpserver {

// Bytes a sniffer looks at.
inline constexpr size_t kSniffLen = 512;

// Always a valid type; "application/octet-stream" when nothing fits.
std::string DetectContentType(std::string_view data);

}  // namespace httpserver
