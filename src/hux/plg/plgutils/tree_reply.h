// Status-page replies of the utility plugins that show a value tree.
// Runs on the request's thread.
#pragma once

#include "hux/MyProj/wrapper/super_value.h"
#include "hux/plg/plgnet/plg_http_rec.h"

namespace plgutils {

// With "json" equal to 1 the tree as JSON with UTF-8 kept (indented or
// compact), typed application/json; else the built-in table page: the
// key/value page for an object, the rows page for anything else.
void ReplyTree(plgnet::PlgHttpRec& rec, const wrapper::SuperValue& v, bool indentJSON);

}  // namespace plgutils
