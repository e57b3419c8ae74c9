#include "hux/plg/plgdb/db_request.h"

#include "corekit/format.h"
#include "hux/goutils/utils/multi_group_task_rec.h"
#include "hux/goutils/utils/secret_text.h"
#include "hux/plg/plgnet/trace_mask.h"

namespace plgdb {
namespace {

// Copies the query's parameters "<prefix><name>" into target as texts.
void CopyQueryMembers(PlgDBRequest& rec, std::string_view prefix, wrapper::SuperValue& target) {
  if (!target.IsObject()) return;
  rec.RangeURLParam([&](const std::string& k, const std::string& v) {
    if (k.size() > prefix.size() && k.compare(0, prefix.size(), prefix) == 0) {
      target.SetKeyString(k.substr(prefix.size()), v);
    }
    return true;
  });
}

// The reply as the trace keeps it: a traced statement that names something
// secret-looking (a password column) shows only "********", as its values
// would follow the name.
std::string TracedReply(std::string_view body) {
  auto [v, err] = wrapper::NewSVFromBuf(body);
  if (err || !v.IsObject()) return plgnet::MaskedBody(body);
  bool masked = false;
  for (const char* key : {"tracesql", "errsql"}) {
    if (v.Exists(key) && utils::IsSecretName(v.StringByName(key, ""))) {
      v.SetKeyString(key, "********");
      masked = true;
    }
  }
  return plgnet::MaskedBody(masked ? v.AsJSONBytes(false) : std::string(body));
}

}  // namespace

PlgDBRequest::PlgDBRequest(httpserver::ResponseWriter* w, httpserver::Request* r) : plgnet::PlgHttpRec(w, r) {}

PlgDBRequestPtr NewPlgDBRequest(httpserver::ResponseWriter* w, httpserver::Request* r) {
  auto rec = std::make_shared<PlgDBRequest>(w, r);
  rec->EncodeJSONEscape = !utils::DebugModeOn();
  rec->DecodeRequestBodyAsJSON();
  if (!rec->Req || !rec->Req.IsObject()) rec->Req = wrapper::NewSVObject();
  PlgDBRequest* self = rec.get();
  rec->OnBeforeResponseFunc = [self](PrjHttpUtils::HttpRec&) {
    return !self->OnDBBeforeResponseFunc || self->OnDBBeforeResponseFunc(*self);
  };
  return rec;
}

wrapper::SuperValue PlgDBRequest::GetUpData() {
  wrapper::SuperValue data = Req.Exists("data") ? Req.ValueByName("data") : Req;
  CopyQueryMembers(*this, "data.", data);
  return data;
}

wrapper::SuperValue PlgDBRequest::GetArgs(bool wholeBody) {
  wrapper::SuperValue args;
  if (Req.Exists("args")) {
    args = Req.ValueByName("args");
  } else if (wholeBody) {
    args = Req;
  } else {
    args = Req.ForceByName("args");
  }
  CopyQueryMembers(*this, "args.", args);
  return args;
}

std::string PlgDBRequest::TakeValue(const std::string& name) {
  if (Req.Exists(name)) {
    std::string v = Req.StringByName(name, "");
    Req.RemoveKey(name);
    return v;
  }
  const auto& q = URLQuery();
  auto it = q.find(name);
  return it == q.end() || it->second.empty() ? std::string() : it->second.front();
}

void PlgDBRequest::OnAfterExecSQL(int64_t level, std::string_view sql, const corekit::Error& err,
                                  const corekit::Args& args) {
  if (level != 1) return;
  TracesqlBuilder += sql;
  if (!args.empty()) {
    TracesqlBuilder += ", param:[";
    for (size_t i = 0; i < args.size(); i++) {
      if (i > 0) TracesqlBuilder += ' ';
      TracesqlBuilder += corekit::Sprintf("%v", args[i]);
    }
    TracesqlBuilder += ']';
  }
  if (err) TracesqlBuilder += ", err:" + err.Error();
  TracesqlBuilder += "\r\n";
}

wrapper::SuperValue PlgDBRequest::DoResConfig(const wrapper::SuperValue& conf) const {
  return OnResConfig ? OnResConfig(conf) : conf;
}

std::string PlgDBRequest::GetURLString() const { return ReqR ? ReqR->RequestURI : ""; }

std::string RequestTraceHead(PlgDBRequest& rec) {
  std::string t = corekit::Sprintf("[%s]请求参数\n", rec.ClientAddr());
  t += corekit::Sprintf("url:%s\n", rec.GetURLString());
  t += corekit::Sprintf("Method:%s\n", rec.ReqR ? rec.ReqR->Method : "");
  if (rec.ReqR) t += plgnet::HeaderLines(rec.ReqR->Header);
  t += "\n" + plgnet::MaskedBody(rec.BodyBuf) + "\n";
  return t;
}

std::string RequestTraceTail(PlgDBRequest& rec, const httpserver::HeaderMap& h, std::string_view body) {
  const auto ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - rec.made).count();
  std::string t = corekit::Sprintf("响应(%d ms)\n", static_cast<int64_t>(ms));
  t += plgnet::HeaderLines(h);
  t += "\n" + TracedReply(body) + "\n";
  return t;
}

}  // namespace plgdb
