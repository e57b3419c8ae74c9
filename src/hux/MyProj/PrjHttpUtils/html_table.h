// The two built-in HTML table pages that show JSON data: a rows page (a
// JSON array of objects, columns from a title map or from the first row)
// and a record page (one object, a row per member). Each JSON text goes
// into the page's script as a JavaScript string literal, escaped so no
// text can end the script; the browser builds the table from it, every
// value as text: only cells made by SetLinksCell hold markup (links).
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>

#include "hux/MyProj/wrapper/super_value.h"
#include "platform/httpserver/handler.h"

namespace PrjHttpUtils {

// The rows page. titleMap: a JSON object text of row key -> caption (its
// keys choose and order the columns; 2 bytes or less: none).
void JSON2Table(httpserver::ResponseWriter& w, std::string_view titleMap, std::string_view rows);
// With one style rule per column of cols (objects with "id" and an
// optional CSS "width"); a title map of 10 bytes or less counts as none.
void JSON2TableEx(httpserver::ResponseWriter& w, std::string_view titleMap, std::string_view rows,
                  const wrapper::SuperValue& cols);
// The record page; the title map gives captions only.
void JSON2TableRec(httpserver::ResponseWriter& w, std::string_view titleMap, std::string_view record);

// (href, caption) pairs of a links cell; an href is a path of this server
// ("status?type=2&id=x"; its query values escaped by the caller).
using LinkList = std::initializer_list<std::pair<std::string_view, std::string_view>>;
// Sets row's member key to a cell of the page's own links: each shown as
// 【caption】 opening in a new tab, joined by sep.
void SetLinksCell(wrapper::SuperValue& row, std::string_view key, LinkList links, std::string_view sep);

// text as a JavaScript string literal: JSON escapes, and "<", ">", "&",
// U+2028 and U+2029 as \u escapes.
std::string JSStringLiteral(std::string_view text);

}  // namespace PrjHttpUtils
