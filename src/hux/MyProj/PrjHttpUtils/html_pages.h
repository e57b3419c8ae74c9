// The human-readable pages of the status convention: index pages of links,
// message-list pages (a bounded history, newest first, filtered) and the
// two built-in HTML table pages (html_table.h). These write straight to
// the reply writer: they claim no request record and run no reply hooks.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "corekit/error.h"
#include "hux/goutils/utils/bytes_builder.h"
#include "hux/goutils/utils/cycle_list.h"
#include "platform/httpserver/handler.h"

namespace PrjHttpUtils {

// A page the system's own code built, as a status value: written as HTML
// where bytes and texts go out as text.
struct HtmlPage {
  std::string html;
};

// Content-Type "text/html; charset=utf-8" and the text; (bytes, write error).
std::pair<int64_t, corekit::Error> ResponseBodyHtml(httpserver::ResponseWriter& w, std::string_view text);

// One index line "<div><a href=\"%s\">%s</a></div>": the caption as
// HTML text, the link with quotes, "<" and ">" percent-encoded (it stays a
// link of the caller's own, "&" and all).
std::string IndexLine(std::string_view link, std::string_view caption);
void AppendIndexBody(utils::BytesBuilder& b, std::string_view link, std::string_view caption);

// The message-list page: the first value's text of each entry, newest
// first, one per line; empty texts and texts without the filter skipped;
// at most limit lines (0: all, negative: one). Plain text.
void ResponseCycleList(httpserver::ResponseWriter& w, utils::SyncCycleList& list, std::string_view filter,
                       int64_t limit);
void ResponseWarningList(httpserver::ResponseWriter& w, utils::SyncCycleList& list, std::string_view filter);

}  // namespace PrjHttpUtils
