#include "hux/plg/plgnet/conn_list_reply.h"

#include "hux/MyProj/PrjHttpUtils/html_table.h"
#include "hux/MyProj/PrjHttpUtils/http_funcs.h"

namespace plgnet {

void ReplyRowsPage(PlgHttpRec& rec, std::string_view titleMap, const wrapper::SuperValue& rows) {
  const bool json = rec.QryAsInt("json", 0) == 1;
  if (!rec.ClaimReply()) return;
  if (json) {
    PrjHttpUtils::ResponseAsJSON(rec.RespW, rows, false);
  } else {
    PrjHttpUtils::JSON2Table(*rec.RespW, titleMap, rows.AsJSONBytesEx(false, false));
  }
}

}  // namespace plgnet
