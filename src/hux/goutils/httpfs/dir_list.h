// Directory listings of the file server, in HTML for people and in JSON
// for scripts, and the size texts they show. Thread-safe.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "hux/goutils/httpfs/file_system.h"
#include "platform/httpserver/handler.h"

namespace httpfs {

// "1.50 KB " style: the first unit (TB, GB, MB, KB) the size exceeds one
// of, two decimals and a trailing blank; else "%d B".
std::string HumanFilesize(int64_t size);

// Directories first, then files, each by name byte by byte.
void SortListing(std::vector<FileInfo>& entries);

// The listing reply of the directory (cleaned name) with these entries.
void WriteHTMLListing(httpserver::ResponseWriter& w, const std::string& name, const std::vector<FileInfo>& entries);
void WriteJSONListing(httpserver::ResponseWriter& w, const std::string& name, const std::vector<FileInfo>& entries);

}  // namespace httpfs
