#include "hux/plg/plgutils/url_var.h"

#include "corekit/clock.h"
#include "hux/MyProj/wrapper/super_value.h"
#include "hux/goutils/utils/secret_text.h"
#include "hux/goutils/whttp/http_get.h"
#include "hux/plg/plgutils/var_texts.h"

namespace plgutils {

std::pair<corekit::Error, std::string> GetUrlVarRawValue(const std::string& url) {
  auto [body, err] = whttp::HttpGet(url);
  if (err) return {err, ""};
  if (body.empty()) return {{}, ""};
  // Only an object is the JSON form: a bare number or text is a plain value.
  auto [doc, perr] = wrapper::NewSVFromBuf(body);
  if (perr || !doc.IsObject()) {
    if (body == "err") return {corekit::NewError("response err from server"), ""};
    if (body.size() > 2 && body.starts_with("err")) return {corekit::NewError(body), ""};
    return {{}, body};
  }
  if (doc.AsInt64("code", 0) != 0) return {corekit::NewError(doc.StringByName("msg", "")), ""};
  return {{}, doc.StringByName("val", "")};
}

VarFromURLItem::VarFromURLItem(std::shared_ptr<utils::SyncCycleList> owner, std::string key, std::string url)
    : key(std::move(key)), url(std::move(url)), owner(std::move(owner)) {}

bool VarFromURLItem::Reload() {
  std::lock_guard reload(lk);
  auto [err, value] = GetUrlVarRawValue(url);
  if (err) {
    LogMsg("[%s]url:%s, load err:%s", key, utils::MaskSecretText(url), utils::MaskSecretText(err.Error()));
    return false;
  }
  std::string old;
  {
    std::lock_guard lock(mu_);
    if (value == val) return true;
    old = std::exchange(val, value);
    uptime = corekit::Now();
  }
  LogMsg("[%s]url:%s, value update:%s->%s", key, utils::MaskSecretText(url), ShownVarValue(key, old), ShownVarValue(key, value));
  return true;
}

void VarFromURLItem::Detach() {
  std::lock_guard lock(mu_);
  owner = nullptr;
}

std::string VarFromURLItem::Value() const {
  std::lock_guard lock(mu_);
  return val;
}

corekit::Time VarFromURLItem::Uptime() const {
  std::lock_guard lock(mu_);
  return uptime;
}

std::shared_ptr<utils::SyncCycleList> VarFromURLItem::Owner() const {
  std::lock_guard lock(mu_);
  return owner;
}

}  // namespace plgutils
