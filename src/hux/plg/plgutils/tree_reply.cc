#include "hux/plg/plgutils/tree_reply.h"

#include "hux/MyProj/PrjHttpUtils/html_table.h"

namespace plgutils {

void ReplyTree(plgnet::PlgHttpRec& rec, const wrapper::SuperValue& v, bool indentJSON) {
  if (rec.QryAsInt("json", 0) == 1) {
    rec.RespW->Header().Set("Content-Type", "application/json");
    rec.ResponseBuf(v.AsJSONBytesEx(false, indentJSON));
  } else if (rec.ClaimReply()) {
    if (v.IsObject()) {
      PrjHttpUtils::JSON2TableRec(*rec.RespW, "", v.AsJSONBytesEx(false, true));
    } else {
      PrjHttpUtils::JSON2Table(*rec.RespW, "", v.AsJSONBytesEx(false, true));
    }
  }
}

}  // namespace plgutils
