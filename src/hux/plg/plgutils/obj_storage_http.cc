// The HTTP API and the status pages of the lending pool. Account data is
// shown with its password-like members masked, and searched as shown.
#include <algorithm>
#include <vector>

#include "corekit/clock.h"
#include "corekit/format.h"
#include "hux/goutils/utils/convert_helpers.h"
#include "hux/goutils/utils/secret_text.h"
#include "hux/goutils/utils/time_helpers.h"
#include "hux/plg/plgbase/secret_mask.h"
#include "hux/plg/plgnet/mask_texts.h"
#include "hux/plg/plgnet/plug_status_reply.h"
#include "hux/plg/plgutils/obj_storage.h"
#include "hux/plg/plgutils/tree_reply.h"

namespace plgutils {

namespace {

// The request tree of an API call: the JSON body, else an empty object.
wrapper::SuperValue RequestOf(PrjHttpUtils::HttpRec& rec) {
  return rec.Req && rec.Req.IsObject() ? rec.Req.CloneCache(false) : wrapper::NewSVObject();
}

void ReplyRefusal(PrjHttpUtils::HttpRec& rec, int64_t errcode, const std::string& msg) {
  auto reply = wrapper::NewSVObject();
  reply.SetKeyInt("code", -1);
  if (errcode != 0) reply.SetKeyInt("errcode", errcode);
  reply.SetKeyString("msg", msg);
  rec.ResponseJSONValues(reply);
}

void ReplyDone(PrjHttpUtils::HttpRec& rec) {
  auto reply = wrapper::NewSVObject();
  reply.SetKeyInt("code", 0);
  rec.ResponseJSONValues(reply);
}

// Takes the "sessionid" and "id" parameters into req; false after
// replying the refusal of a missing one.
bool TakeIDs(PrjHttpUtils::HttpRec& rec, wrapper::SuperValue& req) {
  const std::string sid = rec.QryAsStringEx("sessionid", "", false);
  if (sid.empty()) {
    ReplyRefusal(rec, 101, "缺少sessionid");
    return false;
  }
  const std::string id = rec.QryAsStringEx("id", "", false);
  if (id.empty()) {
    ReplyRefusal(rec, 101, "缺少对象id");
    return false;
  }
  req.SetKeyString("sessionid", sid);
  req.SetKeyString("id", id);
  return true;
}

bool Contains(const std::string& text, const std::string& search) { return text.find(search) != std::string::npos; }

// Rows are written until n exist, one at least.
bool Full(const wrapper::SuperValue& rows, int64_t n) { return rows.Length() >= std::max<int64_t>(n, 1); }

}  // namespace

void ObjStoragePlg::onHttpGet(PrjHttpUtils::HttpRec& rec) {
  const std::string reqid = utils::NowIDString() + "-" + std::to_string(utils::NewObjectDNA64());
  auto dbg = checkGetDebugStepSession(reqid, true);
  struct Drop {
    utils::GSyncMapGroup& lst;
    const std::string& id;
    ~Drop() { lst.Remove(id); }
  } drop{tasklst, reqid};

  const std::string sid = rec.QryAsStringEx("sessionid", "", false);
  if (sid.empty()) {
    ReplyRefusal(rec, 101, "缺少sessionid");
    return;
  }
  wrapper::SuperValue req = RequestOf(rec);
  req.SetKeyString("sessionid", sid);
  req.SetKeyString("id", rec.QryAsStringEx("id", "", false));
  req.SetKeyString("match", rec.QryAsStringEx("match", "", false));
  dbg->SetRequest(plgbase::MaskSecrets(req).AsJSONBytesEx(false, false));
  std::any got = GetValue(1, {std::any(req), std::any(dbg)});
  if (const auto* err = std::any_cast<corekit::Error>(&got)) {
    LogWarnMessage(corekit::Sprintf("获取失败:%s, req:%s", err->Error(), plgbase::MaskSecrets(req).AsJSONBytesEx(false, true)));
    ReplyRefusal(rec, 102, err->Error());
    return;
  }
  req.SetKeyInt("code", 0);
  rec.ResponseJSONValues(req);
}

void ObjStoragePlg::onHttpPing(PrjHttpUtils::HttpRec& rec) {
  wrapper::SuperValue req = RequestOf(rec);
  if (!TakeIDs(rec, req)) return;
  if (auto err = OperaAction(1, {std::any(req)})) {
    ReplyRefusal(rec, 102, err.Error());
    return;
  }
  ReplyDone(rec);
}

void ObjStoragePlg::onHttpRelease(PrjHttpUtils::HttpRec& rec) {
  wrapper::SuperValue req = RequestOf(rec);
  if (!TakeIDs(rec, req)) return;
  req.SetKeyString("reason", rec.QryAsStringEx("reason", "", false));
  if (auto err = OperaAction(2, {std::any(req)})) {
    ReplyRefusal(rec, 0, err.Error());
    return;
  }
  ReplyDone(rec);
}

wrapper::SuperValue ObjStoragePlg::statusObject() const {
  auto st = wrapper::NewSVObject();
  st.SetKeyInt("sess_obj_cnt", sess_obj_cnt->load());
  st.SetKeyInt("online", onlinecnt.load());
  st.SetKeyInt("peek-online", maxOnline.load());
  st.SetKeyInt("sesslst", sesslst.Count());
  st.SetKeyInt("taskcnt", tasklst.Count());
  st.SetKeyString("redis-ops", redisOp->StatusString());
  st.SetKeyInt("account-cnt", objectlst.Count());
  std::lock_guard lock(mu_);
  st.SetKeyString("url", utils::MaskSecretText(url));
  st.SetKeyString("reload-msg", last_reload_msg);
  st.SetKeyString("last-warn", last_warn);
  st.SetKeyString("now", utils::NowString());
  return st;
}

wrapper::SuperValue ObjStoragePlg::objectRows(const std::string& search, int64_t n) const {
  struct Row {
    std::string id, data, partial, reason, users;
    int64_t usage, num, times;
    int8_t state;
    corekit::Time block, got;
  };
  std::vector<Row> rows;
  objectlst.Range([&](const std::any&, const std::any& v) {
    auto pojo = std::any_cast<ObjStoragePojoPtr>(v);
    const corekit::Time block = pojo->GetBlockT();
    std::shared_lock lock(pojo->lk);
    std::string shown = plgnet::MaskedJSONText(pojo->DataStr);
    if (search.empty() || Contains(pojo->Id, search) || Contains(shown, search)) {
      rows.push_back({pojo->Id, std::move(shown), pojo->MatchPartial, pojo->ReleaseReason,
                      pojo->RequestUserlst.Join(","), pojo->UsageNum, pojo->Num, pojo->ObjectGetTimes, pojo->State,
                      block, pojo->ObjectGetT});
    }
    return true;
  });
  std::sort(rows.begin(), rows.end(),
            [](const Row& a, const Row& b) { return a.usage != b.usage ? a.usage > b.usage : a.id < b.id; });
  auto out = wrapper::NewSVArray();
  for (const auto& r : rows) {
    if (Full(out, n)) break;
    auto row = out.AppendObject();
    row.SetKeyInt("sn", out.Length());
    row.SetKeyString("id", r.id);
    row.SetKeyString("usage", corekit::Sprintf("%d/%d/%d", r.usage, r.num, r.times));
    row.SetKeyInt("state", r.state);
    row.SetKeyString("data", r.data);
    row.SetKeyString("match-partial", r.partial);
    row.SetKeyString("block-t", utils::DateTimeString2(r.block));
    row.SetKeyString("gettimes", corekit::Sprintf("%d[%s]", r.times, utils::DateTimeString2(r.got)));
    row.SetKeyString("lastreason", r.reason);
    row.SetKeyString("requestuser", r.users);
  }
  return out;
}

wrapper::SuperValue ObjStoragePlg::sessionRows(const std::string& search, int64_t n) const {
  std::vector<std::pair<std::string, ObjStorageSession::Fields>> rows;
  sesslst.Range([&](const std::any&, const std::any& v) {
    auto sess = std::any_cast<ObjStorageSessionPtr>(v);
    auto f = sess->Get();
    if (search.empty() || Contains(f.ObjectID, search) || Contains(sess->SessionId, search) ||
        Contains(f.RequestData, search)) {
      rows.emplace_back(sess->SessionId, std::move(f));
    }
    return true;
  });
  std::sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) {
    if (a.second.ObjectID != b.second.ObjectID) return a.second.ObjectID < b.second.ObjectID;
    if (!a.second.StartTime.Equal(b.second.StartTime)) return a.second.StartTime.Before(b.second.StartTime);
    return a.first < b.first;
  });
  auto out = wrapper::NewSVArray();
  for (const auto& [sid, f] : rows) {
    if (Full(out, n)) break;
    std::string partial;
    if (auto [v, ok] = objectlst.Load(f.ObjectID); ok) {
      auto pojo = std::any_cast<ObjStoragePojoPtr>(v);
      std::shared_lock lock(pojo->lk);
      partial = pojo->MatchPartial;
    }
    auto row = out.AppendObject();
    row.SetKeyInt("sn", out.Length());
    row.SetKeyString("sessionid", sid);
    row.SetKeyString("objectid", f.ObjectID);
    row.SetKeyString("starttime", utils::DateTimeString2(f.StartTime));
    row.SetKeyString("lasttime", utils::DateTimeString2(f.LastTime));
    row.SetKeyString("requestdata", f.RequestData);
    row.SetKeyString("match", f.Match);
    row.SetKeyString("pingdata", f.PingData);
    row.SetKeyString("pojo-match-partial", partial);
  }
  return out;
}

wrapper::SuperValue ObjStoragePlg::taskRows(const std::string& search, int64_t n) const {
  std::vector<debugstepsessionPtr> rows;
  tasklst.Range([&](const std::any&, const std::any& v) {
    auto d = std::any_cast<debugstepsessionPtr>(v);
    if (search.empty() || Contains(d->Request(), search)) rows.push_back(std::move(d));
    return true;
  });
  std::sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a->id < b->id; });
  auto out = wrapper::NewSVArray();
  for (const auto& d : rows) {
    if (Full(out, n)) break;
    auto row = out.AppendObject();
    row.SetKeyInt("sn", out.Length());
    row.SetKeyString("sessionid", d->id);
    row.SetKeyString("starttime", utils::DateTimeString2(d->startt));
    row.SetKeyString("requestdata", d->Request());
    row.SetKeyString("debugstep", d->Step());
  }
  return out;
}

plgnet::HttpResult ObjStoragePlg::OnHttpStatus(plgnet::PlgHttpRec& rec) {
  const int64_t type = rec.QryAsInt("type", 0);
  const std::string search = rec.QryAsString("searchval", "");
  const int64_t n = rec.QryAsInt("n", 100);
  switch (type) {
    case 99:
      ReplyTree(rec, statusObject(), true);
      break;
    case 98:
      if (rec.ClaimReply()) rec.ResponseSyncListNEx(*msglst);
      break;
    case 97:
      rec.ResponseBuf(plgnet::MaskedJSONText(guarded(&ObjStoragePlg::last_data)));
      break;
    case 1:
      ReplyTree(rec, objectRows(search, n), false);
      break;
    case 2:
      ReplyTree(rec, sessionRows(search, n), false);
      break;
    case 3:
      objectlst.Range([](const std::any&, const std::any& v) {
        std::any_cast<ObjStoragePojoPtr>(v)->RequestUserlst.Reset();
        return true;
      });
      rec.ResponseBuf("OK");
      break;
    case 4:
      ReplyTree(rec, taskRows(search, n), false);
      break;
    default:
      plgnet::ReplyIndexPage(rec, {{"status?type=99", "status"},
                                   {"status?type=98&n=100&searchval=", "msglist"},
                                   {"status?type=97", "lastdata"},
                                   {"status?type=1&n=100&selflag=-1&searchval=", "lst"},
                                   {"status?type=2&n=100&selflag=-1&searchval=", "sesslst"},
                                   {"status?type=3", "resetRequestUsers"},
                                   {"status?type=4&n=100&selflag=-1&searchval=", "tasklst"}});
  }
  return {};
}

}  // namespace plgutils
