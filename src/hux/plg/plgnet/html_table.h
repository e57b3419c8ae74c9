// The built-in HTML table pages of value trees: an object as key/value
// rows, an array of objects as a table with a column per member of the
// first row. Every text is HTML-escaped.
#pragma once

#include <string>

#include "hux/MyProj/wrapper/super_value.h"

namespace plgnet {

std::string JSON2TableRec(const wrapper::SuperValue& obj);
std::string JSON2Table(const wrapper::SuperValue& rows);
// "<html>" page around a body.
std::string HtmlPage(const std::string& body);

}  // namespace plgnet
