#include "hux/plg/plgnet/notify_clt.h"

#include "corekit/clock.h"
#include "corekit/format.h"
#include "hux/MyProj/PrjHttpClt/http_clt.h"
#include "hux/goutils/utils/secret_text.h"
#include "hux/plg/plgnet/plug_status_reply.h"

namespace plgnet {

void PlgHttpCltNotify::Request() {
  const std::string t = target();
  auto [doc, err] = PrjHttpClt::GetUrlAsJSON(t);
  if (err) {
    const std::string errText = utils::MaskSecretText(err.Error());
    {
      std::lock_guard lock(mu_);
      last_resp = corekit::Sprintf("接口访问异常:%s, url:%s", errText, utils::MaskSecretText(t));
      last_resp_t = corekit::Now().Local();
    }
    logWarn(corekit::Sprintf("请求异常:%s, url:%s", errText, utils::MaskSecretText(t)));
    return;
  }
  std::lock_guard lock(mu_);
  last_resp = doc.AsJSONBytesEx(false, true);
  last_resp_t = corekit::Now().Local();
  if (doc.AsInt64("code", 0) != -1) request_succ_n++;
  lastRequestURL = t;
}

HttpResult PlgHttpCltNotify::OnHttpStatus(PlgHttpRec& rec) {
  auto st = statusObject();
  {
    std::lock_guard lock(mu_);
    st.SetKeyString("last-url", utils::MaskSecretText(lastRequestURL));
  }
  ReplyStatusObject(rec, st, false);
  return {};
}

}  // namespace plgnet
