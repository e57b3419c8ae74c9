#include "hux/plg/plgnet/plug_status_reply.h"

#include <string>

#include "hux/MyProj/PrjHttpUtils/html_pages.h"
#include "hux/MyProj/PrjHttpUtils/html_table.h"
#include "hux/MyProj/PrjHttpUtils/http_funcs.h"

namespace plgnet {

void ReplyStatusObject(PlgHttpRec& rec, const wrapper::SuperValue& v, bool honourJSON) {
  const bool json = honourJSON && rec.QryAsInt("json", 0) == 1;
  if (!rec.ClaimReply()) return;
  if (json) {
    PrjHttpUtils::ResponseAsJSON(rec.RespW, v, true);
  } else {
    PrjHttpUtils::JSON2TableRec(*rec.RespW, "", v.AsJSONBytesEx(false, true));
  }
}

void ReplyEmptyList(PlgHttpRec& rec) {
  const bool json = rec.QryAsInt("json", 0) == 1;
  if (!rec.ClaimReply()) return;
  if (json) {
    PrjHttpUtils::ResponseAsJSONBuf(rec.RespW, "[]");
  } else {
    PrjHttpUtils::JSON2Table(*rec.RespW, "", "[]");
  }
}

void ReplyIndexPage(PlgHttpRec& rec, plgbase::IndexLinks links) {
  std::string page = plgbase::IndexPage(links);
  if (rec.ClaimReply()) PrjHttpUtils::ResponseBodyHtml(*rec.RespW, page);
}

}  // namespace plgnet
