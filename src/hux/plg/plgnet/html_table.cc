#include "hux/plg/plgnet/html_table.h"

#include <vector>

#include "platform/httpserver/handler.h"

namespace plgnet {

namespace {

std::string cellText(const wrapper::SuperValue& v) {
  if (!v) return {};
  if (v.IsObject() || v.IsArray()) return v.AsJSONBytesEx(false, false);
  return v.String();
}

std::string cell(std::string_view tag, const std::string& text) {
  return "<" + std::string(tag) + ">" + httpserver::HtmlEscape(text) + "</" + std::string(tag) + ">";
}

}  // namespace

std::string HtmlPage(const std::string& body) {
  return "<html><head><meta charset=\"utf-8\"></head><body>" + body + "</body></html>";
}

std::string JSON2TableRec(const wrapper::SuperValue& obj) {
  std::string t = "<table border=\"1\">";
  obj.Range([&t](std::string_view key, const wrapper::SuperValue& v) {
    t += "<tr>" + cell("td", std::string(key)) + cell("td", cellText(v)) + "</tr>";
    return true;
  });
  return HtmlPage(t + "</table>");
}

std::string JSON2Table(const wrapper::SuperValue& rows) {
  std::vector<std::string> cols;
  if (rows.Length() > 0) {
    rows.ValueByIndex(0).Range([&cols](std::string_view key, const wrapper::SuperValue&) {
      cols.emplace_back(key);
      return true;
    });
  }
  std::string t = "<table border=\"1\"><tr>";
  for (const auto& c : cols) t += cell("th", c);
  t += "</tr>";
  for (int64_t i = 0; i < rows.Length(); i++) {
    auto row = rows.ValueByIndex(i);
    t += "<tr>";
    if (cols.empty()) t += cell("td", cellText(row));
    for (const auto& c : cols) t += cell("td", cellText(row.ValueByName(c)));
    t += "</tr>";
  }
  return HtmlPage(t + "</table>");
}

}  // namespace plgnet
