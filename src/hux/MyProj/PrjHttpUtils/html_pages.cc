#include "hux/MyProj/PrjHttpUtils/html_pages.h"

#include "corekit/any_convert.h"
#include "corekit/format.h"
#include "platform/httpserver/handler.h"
#include "hux/MyProj/PrjHttpUtils/http_rec.h"

namespace PrjHttpUtils {

std::pair<int64_t, corekit::Error> ResponseBodyHtml(httpserver::ResponseWriter& w, std::string_view text) {
  w.Header().Set("Content-Type", "text/html; charset=utf-8");
  return w.Write(text);
}

std::string IndexLine(std::string_view link, std::string_view caption) {
  std::string href;
  for (char c : link) {
    if (c == '"' || c == '\'' || c == '<' || c == '>') {
      href += {'%', "0123456789ABCDEF"[c >> 4], "0123456789ABCDEF"[c & 15]};
    } else {
      href.push_back(c);
    }
  }
  return "<div><a href=\"" + href + "\">" + httpserver::HtmlEscape(caption) + "</a></div>";
}

void AppendIndexBody(utils::BytesBuilder& b, std::string_view link, std::string_view caption) {
  b.AppendStr(IndexLine(link, caption));
}

void ResponseCycleList(httpserver::ResponseWriter& w, utils::SyncCycleList& list, std::string_view filter,
                       int64_t limit) {
  std::string out;
  int64_t lines = 0;
  list.RangeDesc([&](const corekit::Args& values) {
    std::string text = values.empty() ? std::string() : corekit::GetStrValue(values.front(), "");
    if (text.empty() || (!filter.empty() && text.find(filter) == std::string::npos)) return true;
    out += text;
    out += '\n';
    lines++;
    return limit == 0 || lines < limit;
  });
  // Messages are outside text: always plain, never sniffed into HTML.
  w.Header().Set("Content-Type", "text/plain; charset=utf-8");
  w.Write(out);
}

void ResponseWarningList(httpserver::ResponseWriter& w, utils::SyncCycleList& list, std::string_view filter) {
  ResponseCycleList(w, list, filter, 0);
}

void HttpRec::ResponseSyncList(utils::SyncCycleList& list, std::string_view filter) {
  ResponseSyncListN(list, filter, 0);
}

void HttpRec::ResponseSyncListN(utils::SyncCycleList& list, std::string_view filter, int64_t n) {
  if (RespW) ResponseCycleList(*RespW, list, filter, n);
}

void HttpRec::ResponseSyncListNEx(utils::SyncCycleList& list) {
  if (QryAsInt("clean", 0) == 1) list.Clear();
  int64_t max = QryAsInt("configmax", 0);
  if (max > 0) list.ConfigMaxSize(static_cast<int32_t>(std::min<int64_t>(max, INT32_MAX)));
  std::string filter = QryAsString("searchval", "");
  ResponseSyncListN(list, filter, QryAsInt("n", 100));
}

}  // namespace PrjHttpUtils
