// The connection-list page of the stream servers: rows as compact JSON
// with json=1, else the built-in table page with column titles. Claims
// the request record's once-only reply. The request thread only.
#pragma once

#include <string_view>

#include "hux/MyProj/wrapper/super_value.h"
#include "hux/plg/plgnet/plg_http_rec.h"

namespace plgnet {

// titleMap: a JSON object text of row key -> column title.
void ReplyRowsPage(PlgHttpRec& rec, std::string_view titleMap, const wrapper::SuperValue& rows);

}  // namespace plgnet
