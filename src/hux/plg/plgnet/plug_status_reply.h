// The status pages the network plugins write themselves (OnHttpStatus):
// the settings object, the empty item list and the index page of links.
// Each claims the request record's once-only reply. The request thread
// only.
#pragma once

#include "hux/MyProj/wrapper/super_value.h"
#include "hux/plg/plgbase/status_page.h"
#include "hux/plg/plgnet/plg_http_rec.h"

namespace plgnet {

// With json=1 (when honourJSON) the object as indented JSON typed
// application/json, else the built-in key/value table page.
void ReplyStatusObject(PlgHttpRec& rec, const wrapper::SuperValue& v, bool honourJSON);
// "[]" as JSON with json=1, else the table page of no rows.
void ReplyEmptyList(PlgHttpRec& rec);
// The HTML page of plgbase::IndexPage.
void ReplyIndexPage(PlgHttpRec& rec, plgbase::IndexLinks links);

}  // namespace plgnet
