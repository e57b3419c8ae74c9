/*
 * Builds the reply for a directory, as an HTML page of rows or as a JSON array of objects, from
 * entries that the caller has already read and sorted. Both writers take the label from
 * DisplayName and the link from EntryURL, then escape the label for their own format. A ".." entry
 * comes first unless the name is empty or "/". The whole body is put together in one string and
 * written once, after the headers are set.
 */
#include "hux/goutils/httpfs/dir_list.h"

#include <algorithm>

#include "QvCommonLib/json_escape.h"
#include "corekit/format.h"
#include "corekit/time_text.h"
#include "platform/httpserver/handler.h"
#include "platform/httpserver/url_path.h"

namespace httpfs {
namespace {

constexpr double KB = 1024;
constexpr double MB = KB * 1024;
constexpr double GB = MB * 1024;
constexpr double TB = GB * 1024;

constexpr const char* kDirClass = "class=\"fs-row fs-dirrow\"";
constexpr const char* kFileClass = "class=\"fs-row fs-filerow\"";
constexpr const char* kLinkCell = "<div class=\"fs-col-xs50 fs-lable-file\"><a href=\"%s\">%s</a></div>";

// The name's link: escaped as a URL path, "./" in front when a ":" would
// make the first segment read as a scheme.
std::string EntryURL(const std::string& name) {
  // With no "/" in the name, find gives npos, which is larger than any index, so a lone "a:b.txt"
  // becomes "./a:b.txt". A colon behind the first slash needs no prefix.
  std::string url = httpserver::EscapePath(name);
  size_t colon = url.find(':');
  if (colon != std::string::npos && url.find('/') > colon) url = "./" + url;
  return url;
}

// The trailing slash goes into the link as well as the label, so following a directory link skips
// the redirect that serveFile sends for "/b".
std::string DisplayName(const FileInfo& e) { return e.IsDir ? e.Name + "/" : e.Name; }

std::string ModTimeText(const FileInfo& e) { return corekit::DateTimeString(e.ModTime.Local()); }

bool HasParent(const std::string& name) { return !name.empty() && name != "/"; }

// A name inside a JSON string: the HTML replacements, then the JSON
// escapes for what is left (backslashes, control characters).
std::string JsonName(const std::string& name) {
  // HtmlEscape has to run first: it turns a double quote into "&#34;", and the JSON step then
  // handles what remains, such as a backslash, which it doubles.
  std::string out;
  QvCommonLib::EscapeJsonbyte(httpserver::HtmlEscape(name), false, out);
  return out;
}

}  // namespace

std::string HumanFilesize(int64_t size) {
  double f = static_cast<double>(size);
  // The comparison is strict, so an exact unit stays in the smaller one: 1024 gives "1024 B",
  // 1048576 gives "1024.00 KB " and 1536 gives "1.50 KB ".
  if (f / TB > 1) return corekit::Sprintf("%.2f TB ", f / TB);
  if (f / GB > 1) return corekit::Sprintf("%.2f GB ", f / GB);
  if (f / MB > 1) return corekit::Sprintf("%.2f MB ", f / MB);
  if (f / KB > 1) return corekit::Sprintf("%.2f KB ", f / KB);
  return corekit::Sprintf("%d B", size);
}

void SortListing(std::vector<FileInfo>& entries) {
  std::sort(entries.begin(), entries.end(), [](const FileInfo& a, const FileInfo& b) {
    // When the kinds differ, the directory is the smaller one; equal entries give false both ways,
    // as std::sort requires of its comparison.
    if (a.IsDir != b.IsDir) return a.IsDir;
    return a.Name < b.Name;
  });
}

void WriteHTMLListing(httpserver::ResponseWriter& w, const std::string& name, const std::vector<FileInfo>& entries) {
  // Headers set before this point, for example by the handler's OnAcceptRequest, are still on w;
  // the listing goes out without a Last-Modified.
  w.Header().Del("Last-Modified");
  w.Header().Set("Content-Type", "text/html; charset=utf-8");
  w.Header().Set("Cache-Control", "no-cache;no-store");
  std::string out =
      "<head>"
      "<meta http-equiv=\"pragma\" content=\"no-cache\">\n"
      "<meta http-equiv=\"cache-control\" content=\"no-cache\">\n"
      "<meta http-equiv=\"expires\" content=\"0\">\n"
      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1.0, maximum-scale=1.0, "
      "minimum-scale=1.0, user-scalable=no\">\n"
      "<style>.fs-row {width: 100%}\n.fs-col-xs20 {display: inline-block; width: 20%}\n"
      ".fs-col-xs50 {display: inline-block; width: 50%}\n</style>\n"
      "</head>"
      "<body><pre>\n";
  if (HasParent(name)) out += corekit::Sprintf("<div %s>%s</div>", kDirClass, corekit::Sprintf(kLinkCell, "../", ".."));
  for (const FileInfo& e : entries) {
    std::string shown = DisplayName(e);
    // Both stay empty for a directory, so its row ends in the two blanks of the format string.
    std::string size, modtime;
    if (!e.IsDir) {
      size = corekit::Sprintf("<div class=\"fs-col-xs20 fs-lable-size\">%s</div>", HumanFilesize(e.Size));
      modtime = corekit::Sprintf("<div class=\"fs-col-xs20 fs-lable-modtime\">%s</div>", ModTimeText(e));
    }
    out += corekit::Sprintf("<div %s>%s %s %s</div>", e.IsDir ? kDirClass : kFileClass,
                            corekit::Sprintf(kLinkCell, EntryURL(shown), httpserver::HtmlEscape(shown)), size, modtime);
  }
  out += "</pre></body>\n";
  w.Write(out);
}

void WriteJSONListing(httpserver::ResponseWriter& w, const std::string& name, const std::vector<FileInfo>& entries) {
  w.Header().Del("Last-Modified");
  w.Header().Set("Content-Type", "application/json; charset=utf-8");
  std::vector<std::string> items;
  if (HasParent(name)) items.push_back(corekit::Sprintf("{\"url\":\"%s\", \"type\":0, \"name\":\"%s\"}", "../", ".."));
  for (const FileInfo& e : entries) {
    std::string shown = DisplayName(e);
    if (e.IsDir) {
      items.push_back(corekit::Sprintf("{\"url\":\"%s\",\"type\":0, \"name\":\"%s\"}", EntryURL(shown), JsonName(shown)));
    } else {
      items.push_back(corekit::Sprintf("{\"url\":\"%s\",\"type\":1, \"name\":\"%s\",\"szie\":%d, \"modtime\":\"%s\"}",
                                       EntryURL(shown), JsonName(shown), e.Size, ModTimeText(e)));
    }
  }
  // Joining here puts commas only between items, so an empty root directory gives "[]".
  std::string out = "[";
  for (size_t i = 0; i < items.size(); i++) {
    if (i > 0) out += ",";
    out += items[i];
  }
  out += "]";
  w.Write(out);
}

}  // namespace httpfs
