#include "hux/plg/plgnet/plg_http_rec.h"

namespace plgnet {

PlgHttpRec::PlgHttpRec(httpserver::ResponseWriter* w, httpserver::Request* r) : HttpRec(w, r) {
  EncodeJSONEscape = true;
}

std::unique_ptr<PlgHttpRec> NewPlgHttpRec(httpserver::ResponseWriter* w, httpserver::Request* r) {
  return std::make_unique<PlgHttpRec>(w, r);
}

bool PlgHttpRec::ClaimReply() {
  int32_t expected = 0;
  return RespFlag.compare_exchange_strong(expected, 1);
}

void PlgHttpRec::ResponseError(std::string_view text, int status) {
  if (ClaimReply() && RespW) httpserver::WriteError(*RespW, text, status);
}

void PlgHttpRec::ResponseSyncListNEx(utils::SyncCycleList& list) {
  AnsweredList = &list;
  HttpRec::ResponseSyncListNEx(list);
}

void PlgHttpRec::Close() {
  if (DAO) {
    DAO->Close();
    DAO.reset();
  }
  Req = wrapper::SuperValue();
  Resp = wrapper::SuperValue();
}

void WriteHttpResult(PlgHttpRec& rec, const HttpResult& res) {
  if (res.err) {
    rec.ResponseJSONValues("code", -1, "errcode", res.code, "msg", res.err.Error());
  } else if (const auto* v = std::any_cast<wrapper::SuperValue>(&res.value)) {
    rec.ResponseJSONValues(*v);
  }
}

}  // namespace plgnet
