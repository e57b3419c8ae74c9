/*
 * Finds a content type by scanning a constant table for the lower-cased extension. Calls share no
 * mutable state, and each returns a string of its own.
 */
#include "platform/httpserver/mime_types.h"

#include <array>
#include <utility>

namespace httpserver {
namespace {

// Keys are lower case and include the dot, because the lookup compares whole strings: ".HTML" is
// found once folded, "html" is not. The 28 has to change with the rows.
constexpr std::array<std::pair<std::string_view, std::string_view>, 28> kTypes = {{
    {".avif", "image/avif"},
    {".css", "text/css; charset=utf-8"},
    {".csv", "text/csv; charset=utf-8"},
    {".gif", "image/gif"},
    {".gz", "application/gzip"},
    {".htm", "text/html; charset=utf-8"},
    {".html", "text/html; charset=utf-8"},
    {".ico", "image/vnd.microsoft.icon"},
    {".jpeg", "image/jpeg"},
    {".jpg", "image/jpeg"},
    {".js", "text/javascript; charset=utf-8"},
    {".json", "application/json"},
    {".md", "text/markdown; charset=utf-8"},
    {".mjs", "text/javascript; charset=utf-8"},
    {".mp4", "video/mp4"},
    {".pdf", "application/pdf"},
    {".png", "image/png"},
    {".svg", "image/svg+xml"},
    {".tar", "application/x-tar"},
    {".ttf", "font/ttf"},
    {".txt", "text/plain; charset=utf-8"},
    {".wasm", "application/wasm"},
    {".webp", "image/webp"},
    {".woff", "font/woff"},
    {".woff2", "font/woff2"},
    {".xml", "text/xml; charset=utf-8"},
    {".yaml", "application/yaml"},
    {".zip", "application/zip"},
}};

}  // namespace

std::string TypeByExtension(std::string_view ext) {
  std::string lower(ext);
  for (char& c : lower) {
    // Folds ASCII letters only, whatever the locale; other bytes stay as they are.
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  for (const auto& [e, type] : kTypes) {
    if (e == lower) return std::string(type);
  }
  return "";
}

}  // namespace httpserver
