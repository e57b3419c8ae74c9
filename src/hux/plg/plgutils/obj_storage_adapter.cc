#include "hux/plg/plgutils/obj_storage_adapter.h"

#include "corekit/format.h"
#include "hux/MyProj/PrjHttpClt/http_clt.h"
#include "hux/goutils/utils/placeholder_values.h"
#include "hux/goutils/utils/rate_monitor.h"
#include "hux/goutils/utils/secret_text.h"
#include "hux/goutils/utils/text_regex.h"
#include "hux/goutils/utils/time_helpers.h"
#include "hux/plg/plgbase/msg_history.h"
#include "hux/plg/plgbase/plug_create.h"
#include "hux/plg/plgbase/secret_mask.h"
#include "hux/plg/plgnet/plug_status_reply.h"
#include "hux/plg/plgutils/tree_reply.h"

namespace plgutils {

namespace {

constexpr corekit::Duration kStartWithin = 10 * corekit::Second;

const wrapper::SuperValue* RequestTree(const corekit::Args& args) {
  const auto* req = args.empty() ? nullptr : std::any_cast<wrapper::SuperValue>(&args[0]);
  return req && *req ? req : nullptr;
}

// "code" -1 of a reply, taken as an 8-bit value as the pool writes it.
bool Refused(const wrapper::SuperValue& reply) { return static_cast<int8_t>(reply.AsInt64("code", 0)) == -1; }

std::string MsgOr(const wrapper::SuperValue& reply, const char* def) {
  std::string msg = reply.StringByName("msg", "");
  return msg.empty() ? def : msg;
}

}  // namespace

void ObjStorageAdapter::logWarn(const std::string& text) { plgbase::LogToHistory(*msglst, GetPlugID(), true, text); }

std::string ObjStorageAdapter::baseURL() const {
  std::lock_guard lock(mu_);
  return url;
}

corekit::Error ObjStorageAdapter::ReloadConf(const wrapper::SuperValue& conf) {
  if (!conf) return {};
  std::lock_guard lock(mu_);
  if (!workers) {
    workers = utils::NewMultiGroupTask();
    workers->Id = GetPlugID();
    workers->ConfigWorkType(2);
    workers->ConfigMinWork(1).ConfigMaxWork(5).ConfigChannelMaxQueueSize(128);
    workers->Start();
    utils::DefaultMonitorCenter()->AddMonitor(workers->Monitor_push);
    utils::DefaultMonitorCenter()->AddMonitor(workers->Monitor_Pop);
    msglst->ConfigMaxSize(1024);
  }
  if (std::string repl = conf.StringByName("data-repl", ""); repl != data_repl_raw) {
    data_repl_raw = repl;
    if (repl.empty()) {
      data_repl_map.reset();
    } else {
      auto m = std::make_shared<corekit::StrMap>();
      m->ParseKVPairs(repl, "=", "\n");
      data_repl_map = std::move(m);
    }
  }
  url = utils::ReplacePlaceholder(conf.StringByName("url", ""), "$$", "$$");
  if (!url.empty() && url.back() == '/') url.pop_back();
  return {};
}

std::pair<wrapper::SuperValue, corekit::Error> ObjStorageAdapter::remoteCall(const std::string& sessionid,
                                                                            const std::string& op,
                                                                            const std::string& json) {
  utils::MultiGroupTaskPtr w;
  std::string target;
  {
    std::lock_guard lock(mu_);
    w = workers;
    target = corekit::Sprintf("%s/%s", url, op);
  }
  if (!w) return {{}, corekit::NewError("[停止工作]不能压入任务")};
  wrapper::SuperValue reply;
  corekit::Error err;
  // The task only runs while this call waits for it (or never), so it may
  // use the caller's variables.
  auto [ran, postErr] = w->PostTaskFuncAndWait(sessionid, kStartWithin, [&] {
    auto [v, e] = PrjHttpClt::PostJsonEx2(target, json);
    err = e;
    if (v) {
      if (!e) reply = v.CloneCache(false);
      v.Clear();
    }
  });
  if (postErr) return {{}, postErr};
  if (!ran) return {{}, corekit::NewError("排队执行超时")};
  return {reply, err};
}

std::any ObjStorageAdapter::GetValue(int64_t code, const corekit::Args& args) {
  const wrapper::SuperValue* in = RequestTree(args);
  if (code != 1 || !in) return {};
  wrapper::SuperValue req = *in;
  const std::string sid = req.StringByName("sessionid", "");
  if (sid.empty()) return corekit::NewError("缺少sessionid参数");
  auto [reply, err] = remoteCall(sid, "get", req.AsJSONBytesEx(false, false));
  if (err) return err;
  if (Refused(reply)) {
    const int64_t errcode = reply.AsInt64("errcode", 0);
    const std::string msg = MsgOr(reply, "未知的认证错误消息");
    return corekit::NewError(errcode >= 1 ? corekit::Sprintf("%d:%s", errcode, msg) : msg);
  }
  req.SetKeyString("id", reply.StringByName("id", ""));
  std::shared_ptr<const corekit::StrMap> repl;
  {
    std::lock_guard lock(mu_);
    repl = data_repl_map;
  }
  const wrapper::SuperValue data = reply.ValueByName("data");
  if (repl) {
    std::string text = data ? data.String() : std::string();
    for (const auto& [key, value] : *repl) text = utils::ReplaceAll(text, key, value);
    auto [replaced, perr] = wrapper::NewSVFromBuf(text);
    if (!perr) {
      req.SetKeyRecord("data", replaced);
      return req;
    }
    logWarn(corekit::Sprintf("[%s]替换后解析异常:%s, resp:%s", sid, perr.Error(),
                             plgbase::MaskSecrets(reply).AsJSONBytesEx(false, true)));
  }
  if (data) req.SetKeyRecord("data", data.CloneCache(false));
  return req;
}

corekit::Error ObjStorageAdapter::OperaAction(int64_t code, const corekit::Args& args) {
  if (code != 1 && code != 2) return {};
  const wrapper::SuperValue* in = RequestTree(args);
  if (!in) return corekit::NewError("非法的传入参数");
  wrapper::SuperValue req = *in;
  const std::string sid = req.StringByName("sessionid", "");
  const std::string id = req.StringByName("id", "");
  if (code == 1) {
    if (sid.empty()) return corekit::NewError("参数异常:SessionID为空");
    if (id.empty()) return corekit::NewError("参数异常:对象ID为空");
  } else {
    if (sid.empty()) return corekit::NewError("sessionid为空");
    if (id.empty()) return corekit::NewError("对象ID为空");
  }
  const std::string json = req.AsJSONBytesEx(false, false);
  const std::string op = code == 1 ? "ping" : "release";
  auto [reply, err] = remoteCall(sid, op, json);
  const std::string shownURL = utils::MaskSecretText(baseURL() + "/" + op);
  const std::string shownData = utils::MaskSecretText(json);
  if (code == 1) {
    if (err) {
      logWarn(corekit::Sprintf("执行PING异常:%s, data:%s, url:%s", err.Error(), shownData, shownURL));
      return err;
    }
    req.CopyFromCache(reply, false);
    return {};
  }
  if (err || Refused(reply)) {
    logWarn(corekit::Sprintf("执行release异常:%s, data:%s, url:%s", err ? err.Error() : MsgOr(reply, "未知错误"), shownData,
                             shownURL));
  }
  return {};
}

plgnet::HttpResult ObjStorageAdapter::OnHttpStatus(plgnet::PlgHttpRec& rec) {
  const int64_t type = rec.QryAsInt("type", 0);
  utils::MultiGroupTaskPtr w;
  {
    std::lock_guard lock(mu_);
    w = workers;
  }
  if (type == 99) {
    auto st = wrapper::NewSVObject();
    st.SetKeyString("url", utils::MaskSecretText(baseURL()));
    st.SetKeyString("workers", w ? w->StatusSimpleString() : std::string());
    st.SetKeyString("now", utils::NowString());
    ReplyTree(rec, st, true);
  } else if (type == 98) {
    if (rec.ClaimReply()) rec.ResponseSyncListNEx(*msglst);
  } else if (type == 97) {
    rec.ResponseBuf(w ? w->StatusString() : std::string());
  } else {
    plgnet::ReplyIndexPage(rec, {{"status?type=99", "status"},
                                 {"status?type=98&n=100&searchval=", "msglist"},
                                 {"status?type=97", "worker-status"}});
  }
  return {};
}

plgnet::HttpResult ObjStorageAdapter::OnHttpDo(plgnet::PlgHttpRec& rec) {
  const std::string op = rec.QryAsString("op", "");
  wrapper::SuperValue req = rec.Req && rec.Req.IsObject() ? rec.Req.CloneCache(false) : wrapper::NewSVObject();
  corekit::Error err;
  if (op == "get") {
    std::any got = GetValue(1, {std::any(req)});
    if (const auto* e = std::any_cast<corekit::Error>(&got)) err = *e;
    if (!err) req.SetKeyInt("code", 0);
  } else if (op == "ping" || op == "release") {
    err = OperaAction(op == "ping" ? 1 : 2, {std::any(req)});
    if (!err && op == "release") {
      req = wrapper::NewSVObject();
      req.SetKeyInt("code", 0);
    }
  } else {
    err = corekit::NewError(corekit::Sprintf("op:%s不支持", op));
  }
  if (err) {
    req = wrapper::NewSVObject();
    req.SetKeyInt("code", -1);
    req.SetKeyString("msg", err.Error());
  }
  rec.ResponseBuf(req.AsJSONBytesEx(false, false));
  return {};
}

corekit::Error ObjStorageAdapter::Close() {
  utils::MultiGroupTaskPtr w;
  {
    std::lock_guard lock(mu_);
    w = workers;
  }
  if (w) {
    w->Stop();
    // The rate records would outlive the adapter in the centre.
    utils::DefaultMonitorCenter()->RemoveMonitorRec(std::any(std::shared_ptr<corekit::Object>(w->Monitor_push)));
    utils::DefaultMonitorCenter()->RemoveMonitorRec(std::any(std::shared_ptr<corekit::Object>(w->Monitor_Pop)));
  }
  return PlgBase::Close();
}

std::pair<std::any, corekit::Error> CreateObjStorageAdapterPlgFunc(const corekit::Args& args) {
  return plgbase::CreatePlugWithID<ObjStorageAdapter>(args);
}

}  // namespace plgutils
