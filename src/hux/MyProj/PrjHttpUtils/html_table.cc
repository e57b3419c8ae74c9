#include "hux/MyProj/PrjHttpUtils/html_table.h"

#include "QvCommonLib/json_escape.h"
#include "hux/goutils/utils/secret_text.h"

namespace PrjHttpUtils {
namespace {

constexpr std::string_view kHead =
    "<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Transitional//EN\" "
    "\"http://www.w3.org/TR/xhtml1/DTD/xhtml1-transitional.dtd\">\n"
    "<html xmlns=\"http://www.w3.org/1999/xhtml\">\n"
    "<head>\n"
    "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\" />\n"
    "<title></title>\n";

constexpr std::string_view kTail =
    "</head>\n"
    "<body><div id=\"data\"></div></body>\n"
    "</html>\n";

// How both pages fill a value cell: with text, whatever the value holds
// (peers' replies, rover names, log lines); markup only for a cell of the
// page's own links (LinksCell), built as elements, never parsed. A link
// goes only to a path of this server.
constexpr std::string_view kFillCell = R"js(function fillCell(cell, v) {
  if (v !== null && typeof v === "object" && Array.isArray(v.links)) {
    for (var i = 0; i < v.links.length; i++) {
      var l = v.links[i] || {};
      if (i > 0 && v.sep) cell.appendChild(document.createTextNode(String(v.sep)));
      cell.appendChild(document.createTextNode("【"));
      var a = document.createElement("a");
      var href = String(l.href);
      if (/^(?!\/\/)[\w.\/-]*(\?.*)?$/.test(href)) a.setAttribute("href", href);
      a.target = "_blank";
      a.textContent = l.text === undefined ? "" : String(l.text);
      cell.appendChild(a);
      cell.appendChild(document.createTextNode("】"));
    }
    return;
  }
  cell.textContent = v === undefined || v === null ? "" : v;
}
)js";

// The rows page; {{css}}, {{rows}} and {{title}} are filled in.
constexpr std::string_view kRowsBody =
    "<style type=\"text/css\">\n"
    "table {margin: 0; padding: 0; border-collapse: collapse;}\n"
    "td {border: 1px solid #009999; padding: 6px 6px 6px 12px; color: #4f6b72; text-align: left;}\n"
    "td.title {text-align: center; background: #f0f0f0;}\n"
    "{{css}}</style>\n"
    "<script type=\"text/javascript\">\n"
    "{{fill}}"
    "function createTable(id, titles, rows) {\n"
    "  var table = document.createElement(\"table\");\n"
    "  var cols = [];\n"
    "  if (titles) {\n"
    "    var tr = table.insertRow(-1);\n"
    "    for (var k in titles) {\n"
    "      cols.push(k);\n"
    "      var td = tr.insertCell(-1);\n"
    "      td.className = \"title title-\" + k;\n"
    "      td.textContent = titles[k];\n"
    "    }\n"
    "  }\n"
    "  for (var i = 0; i < rows.length; i++) {\n"
    "    var row = rows[i];\n"
    "    if (i == 0 && !titles) {\n"
    "      var head = table.insertRow(-1);\n"
    "      for (var k in row) {\n"
    "        cols.push(k);\n"
    "        var th = head.insertCell(-1);\n"
    "        th.className = \"title\";\n"
    "        th.textContent = k;\n"
    "      }\n"
    "    }\n"
    "    var line = table.insertRow(-1);\n"
    "    for (var j = 0; j < cols.length; j++) {\n"
    "      fillCell(line.insertCell(-1), row[cols[j]]);\n"
    "    }\n"
    "  }\n"
    "  document.getElementById(id).appendChild(table);\n"
    "}\n"
    "</script>\n"
    "<script type=\"text/javascript\">\n"
    "var confRows = JSON.parse({{rows}});\n"
    "var confTitleText = {{title}};\n"
    "var confTitle = confTitleText.length > 2 ? JSON.parse(confTitleText) : null;\n"
    "window.onload = function () { createTable(\"data\", confTitle, confRows); };\n"
    "</script>\n";

// The record page; {{record}} and {{title}} are filled in.
constexpr std::string_view kRecordBody =
    "<style type=\"text/css\">\n"
    "table {margin: 0; padding: 0; border-collapse: collapse;}\n"
    "td {border-bottom: 1px solid #f0f0f0; padding: 6px 6px 6px 12px; color: #4f6b72; text-align: left;}\n"
    "td.title {text-align: right; background: #f0f0f0; border-bottom: none;}\n"
    "</style>\n"
    "<script type=\"text/javascript\">\n"
    "{{fill}}"
    "function createTable(id, titles, rec) {\n"
    "  var table = document.createElement(\"table\");\n"
    "  for (var k in rec) {\n"
    "    var tr = table.insertRow(-1);\n"
    "    var th = tr.insertCell(-1);\n"
    "    th.className = \"title\";\n"
    "    th.textContent = titles && titles[k] ? titles[k] : k;\n"
    "    fillCell(tr.insertCell(-1), rec[k]);\n"
    "  }\n"
    "  document.getElementById(id).appendChild(table);\n"
    "}\n"
    "</script>\n"
    "<script type=\"text/javascript\">\n"
    "var confRec = JSON.parse({{record}});\n"
    "var confTitleText = {{title}};\n"
    "var confTitle = confTitleText.length > 2 ? JSON.parse(confTitleText) : null;\n"
    "window.onload = function () { createTable(\"data\", confTitle, confRec); };\n"
    "</script>\n";

// The page with each {{name}} of the body replaced by its value.
std::string Fill(std::string_view body, std::initializer_list<std::pair<std::string_view, std::string>> values) {
  std::string out(kHead);
  while (!body.empty()) {
    size_t open = body.find("{{");
    out.append(body.substr(0, open));
    if (open == std::string_view::npos) break;
    size_t close = body.find("}}", open);
    std::string_view name = body.substr(open + 2, close - open - 2);
    for (const auto& [n, v] : values) {
      if (n == name) out += v;
    }
    body.remove_prefix(close + 2);
  }
  out.append(kTail);
  return out;
}

void WritePage(httpserver::ResponseWriter& w, const std::string& page) {
  w.Header().Set("Content-Type", "text/html; charset=utf-8");
  w.Write(page);
}

}  // namespace

std::string JSStringLiteral(std::string_view text) {
  std::string json;
  QvCommonLib::EscapeJsonbyte(text, false, json);
  std::string out = "\"";
  for (size_t i = 0; i < json.size(); i++) {
    char c = json[i];
    if (c == '<') {
      out += "\\u003c";
    } else if (c == '>') {
      out += "\\u003e";
    } else if (c == '&') {
      out += "\\u0026";
    } else if (c == '\xE2' && i + 2 < json.size() && json[i + 1] == '\x80' && (json[i + 2] == '\xA8' || json[i + 2] == '\xA9')) {
      out += json[i + 2] == '\xA8' ? "\\u2028" : "\\u2029";
      i += 2;
    } else {
      out.push_back(c);
    }
  }
  out += "\"";
  return out;
}

void JSON2Table(httpserver::ResponseWriter& w, std::string_view titleMap, std::string_view rows) {
  WritePage(w, Fill(kRowsBody, {{"fill", std::string(kFillCell)}, {"css", ""}, {"rows", JSStringLiteral(utils::MaskSecretText(rows))}, {"title", JSStringLiteral(titleMap)}}));
}

void JSON2TableEx(httpserver::ResponseWriter& w, std::string_view titleMap, std::string_view rows,
                  const wrapper::SuperValue& cols) {
  std::string css;
  if (cols) {
    cols.Range([&](std::string_view, const wrapper::SuperValue& col) {
      css += "td.title-" + col.StringByName("id", "") + "{";
      std::string width = col.StringByName("width", "");
      if (!width.empty()) css += "max-width:" + width + ";min-width:" + width + ";";
      css += "}\n";
      return true;
    });
  }
  if (titleMap.size() <= 10) titleMap = "";
  WritePage(w, Fill(kRowsBody, {{"fill", std::string(kFillCell)}, {"css", css}, {"rows", JSStringLiteral(utils::MaskSecretText(rows))}, {"title", JSStringLiteral(titleMap)}}));
}

void JSON2TableRec(httpserver::ResponseWriter& w, std::string_view titleMap, std::string_view record) {
  WritePage(w, Fill(kRecordBody, {{"fill", std::string(kFillCell)}, {"record", JSStringLiteral(utils::MaskSecretText(record))}, {"title", JSStringLiteral(titleMap)}}));
}

void SetLinksCell(wrapper::SuperValue& row, std::string_view key, LinkList links, std::string_view sep) {
  wrapper::SuperValue cell = row.ForceByName(key);
  cell.SetKeyString("sep", sep);
  wrapper::SuperValue list = cell.ForceArrayByPath("links");
  for (const auto& [href, caption] : links) list.AppendObject().SetKeyValues("href", std::string(href), "text", std::string(caption));
}

}  // namespace PrjHttpUtils
