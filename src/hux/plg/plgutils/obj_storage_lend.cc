// Lending, pinging and releasing objects of the lending pool.
#include <algorithm>
#include <vector>

#include "corekit/clock.h"
#include "corekit/format.h"
#include "hux/goutils/utils/time_helpers.h"
#include "hux/plg/plgutils/obj_storage.h"

namespace plgutils {

namespace {

const wrapper::SuperValue* RequestTree(const corekit::Args& args) {
  const auto* req = args.empty() ? nullptr : std::any_cast<wrapper::SuperValue>(&args[0]);
  return req && *req ? req : nullptr;
}

}  // namespace

ObjStorageSessionPtr ObjStoragePlg::newSession(const std::string& sessionid) {
  return std::make_shared<ObjStorageSession>(sessionid, sess_obj_cnt);
}

ObjStorageSessionPtr ObjStoragePlg::checkGetSession(const std::string& sessionid) const {
  auto [v, ok] = sesslst.Load(sessionid);
  return ok ? std::any_cast<ObjStorageSessionPtr>(v) : nullptr;
}

debugstepsessionPtr ObjStoragePlg::checkGetDebugStepSession(const std::string& id, bool create) {
  if (!create) {
    auto [v, ok] = tasklst.Load(id);
    return ok ? std::any_cast<debugstepsessionPtr>(v) : nullptr;
  }
  return std::any_cast<debugstepsessionPtr>(tasklst.LoadOrStoreFunc(
      id, [&id] { return std::any(std::make_shared<debugstepsession>(id, corekit::Now())); }, nullptr));
}

bool ObjStoragePlg::TryLock(ObjStoragePojo& pojo, const ObjStorageSessionPtr& sess) {
  if (pojo.State != 1 || (pojo.Num != 0 && pojo.UsageNum >= pojo.Num)) return false;
  pojo.UsageNum++;
  pojo.ObjectGetTimes++;
  pojo.ObjectGetT = corekit::Now();
  pojo.SessionMap[sess->SessionId] = sess;
  const auto f = sess->Get();
  pojo.RequestData = f.RequestData;
  if (!f.RequestUser.empty()) pojo.RequestUserlst.CheckWrite(f.RequestUser);
  onlinecnt.fetch_add(1);
  sesslst.Set(sess->SessionId, sess);
  return true;
}

std::pair<ObjStoragePojoPtr, corekit::Error> ObjStoragePlg::ObjectGet(const ObjStorageSessionPtr& sess,
                                                                      debugstepsession& dbg) {
  const std::string id = sess->ObjectID();
  auto pojo = checkGetPojo(id, false);
  if (!pojo) return {nullptr, corekit::NewError("获取失败:对象不存在")};
  dbg.SetStep("trylock：" + id);
  std::unique_lock lock(pojo->lk);
  if (!TryLock(*pojo, sess)) return {nullptr, corekit::NewError("获取失败:对象")};
  return {pojo, {}};
}

std::pair<ObjStoragePojoPtr, corekit::Error> ObjStoragePlg::ObjectGet2(const ObjStorageSessionPtr& sess,
                                                                       debugstepsession& dbg) {
  const corekit::Time now = corekit::Now();
  const auto f = sess->Get();
  const bool byUser = matchCycle.load() == 0 && !f.RequestUser.empty();
  struct Candidate {
    ObjStoragePojoPtr pojo;
    int64_t age;
    bool partial;
    int64_t gotSecs;
  };
  std::vector<Candidate> cands;
  objectlst.Range([&](const std::any&, const std::any& v) {
    auto pojo = std::any_cast<ObjStoragePojoPtr>(v);
    std::shared_lock lock(pojo->lk);
    const bool pass = pojo->State == 1 && (pojo->BlockT.IsZero() || !pojo->BlockT.After(now)) &&
                      (pojo->Num <= 0 || pojo->UsageNum < pojo->Num) &&
                      (pojo->MatchPartial.empty() || f.Match.empty() ||
                       pojo->MatchPartial.find(f.Match) != std::string::npos);
    if (pass) {
      cands.push_back({pojo, byUser ? pojo->RequestUserlst.IndexLastWrite(f.RequestUser) : 0,
                       !pojo->MatchPartial.empty(), pojo->ObjectGetT.Unix()});
    }
    return true;
  });
  const bool byMatch = !f.Match.empty();
  std::sort(cands.begin(), cands.end(), [byMatch](const Candidate& a, const Candidate& b) {
    if (a.age != b.age) return a.age < b.age;
    if (byMatch && a.partial != b.partial) return a.partial;
    if (a.gotSecs != b.gotSecs) return a.gotSecs < b.gotSecs;
    return a.pojo->Id < b.pojo->Id;
  });
  for (const auto& c : cands) {
    dbg.SetStep("TryLock:" + c.pojo->Id);
    std::unique_lock lock(c.pojo->lk);
    if (TryLock(*c.pojo, sess)) {
      sess->SetObjectID(c.pojo->Id);
      return {c.pojo, {}};
    }
  }
  return {nullptr, corekit::NewError("没有可用账号")};
}

std::any ObjStoragePlg::GetValue(int64_t code, const corekit::Args& args) {
  if (code != 1) return {};
  const wrapper::SuperValue* in = RequestTree(args);
  if (!in) return corekit::NewError("缺少参数");
  wrapper::SuperValue req = *in;
  const auto* given = args.size() > 1 ? std::any_cast<debugstepsessionPtr>(&args[1]) : nullptr;
  debugstepsessionPtr dbg = given ? *given : nullptr;
  if (!dbg) dbg = std::make_shared<debugstepsession>("", corekit::Now());

  const std::string sid = req.StringByName("sessionid", "");
  if (sid.empty()) return corekit::NewError("缺少sessionid参数");
  if (checkGetSession(sid)) return corekit::NewError(corekit::Sprintf("[%s]已经获取了一个对象，SESSIONID是否重复?", sid));
  const corekit::Time now = corekit::Now();
  if (inFirstMinute(now)) return corekit::NewError("首次启动60秒内无法获取对象, 请稍等");

  auto sess = newSession(sid);
  sess->Set({req.StringByName("id", ""), req.StringByName("requestdata", ""), "", req.StringByName("match", ""),
             req.StringByName("requestuser", ""), now, now});
  std::pair<ObjStoragePojoPtr, corekit::Error> got;
  if (!sess->ObjectID().empty()) {
    dbg->SetStep("ObjectGet");
    got = ObjectGet(sess, *dbg);
  } else {
    dbg->SetStep("ObjectGet2");
    got = ObjectGet2(sess, *dbg);
    if (got.first) req.SetKeyString("id", got.first->Id);
  }
  if (got.second) return got.second;
  if (auto data = got.first->GetObjectData()) req.SetKeyRecord("data", data);
  return req;
}

std::pair<ObjStorageSessionPtr, corekit::Error> ObjStoragePlg::ObjectPing(const std::string& sessionid,
                                                                          const std::string& objid) {
  const corekit::Time now = corekit::Now();
  {
    std::lock_guard lock(mu_);
    if (startuptime.IsZero()) return {};
  }
  auto pojo = checkGetPojo(objid, false);
  if (!pojo) return {nullptr, corekit::NewError(corekit::Sprintf("对象不存在, %s", objid))};
  std::unique_lock lock(pojo->lk);
  if (pojo->State != 1) return {nullptr, corekit::NewError(corekit::Sprintf("对象不可用, %s", objid))};
  if (auto it = pojo->SessionMap.find(sessionid); it != pojo->SessionMap.end()) {
    it->second->Touch(now);
    return {it->second, {}};
  }
  // Shortly after a start, holders of loans from before it keep them.
  if (inFirstMinute(now)) {
    auto sess = newSession(sessionid);
    sess->Set({objid, "", "", "", "", now, now});
    if (TryLock(*pojo, sess)) return {sess, {}};
  }
  return {nullptr, corekit::NewError(corekit::Sprintf("SESSION已经下线, %s:%s", objid, sessionid))};
}

void ObjStoragePlg::ObjectRelease(const std::string& sessionid, const std::string& objid, const std::string& reason,
                                  int64_t blockSecs) {
  auto pojo = checkGetPojo(objid, false);
  if (!pojo) {
    LogWarnMessage(corekit::Sprintf("未查询到指定对象[%s]信息", objid));
    return;
  }
  std::string warn;
  {
    std::unique_lock lock(pojo->lk);
    sesslst.Remove(sessionid);
    auto it = pojo->SessionMap.find(sessionid);
    if (it == pojo->SessionMap.end()) {
      warn = corekit::Sprintf("释放异常, err: %s不在对象Session列表%s中, reason:%s", sessionid, objid, reason);
    } else {
      const std::string user = it->second->Get().RequestUser;
      if (!user.empty()) pojo->RequestUserlst.CheckWrite(user);
      if (blockSecs == 0) {
        pojo->BlockT = corekit::Time();
      } else if (blockSecs > 0) {
        pojo->BlockT = corekit::Now().Add(blockSecs * corekit::Second);
      }
      pojo->ReleaseReason = utils::NowString() + ":" + reason;
      pojo->SessionMap.erase(it);
      lower(pojo->UsageNum, "UsageNum");
      lower(onlinecnt, "online");
    }
  }
  if (!warn.empty()) {
    LogWarnMessage(warn);
    return;
  }
  LogInfoMessage(corekit::Sprintf("[%s][%s]释放对象, reason:%s", sessionid, objid, reason));
}

corekit::Error ObjStoragePlg::OperaAction(int64_t code, const corekit::Args& args) {
  if (code != 1 && code != 2) return {};
  const wrapper::SuperValue* req = RequestTree(args);
  if (!req) return corekit::NewError("非法的参数");
  const std::string sid = req->StringByName("sessionid", "");
  const std::string id = req->StringByName("id", "");
  if (code == 1) {
    if (sid.empty()) return corekit::NewError("参数异常:SessionID为空");
    if (id.empty()) return corekit::NewError("参数异常:对象ID为空");
    auto [sess, err] = ObjectPing(sid, id);
    if (sess) sess->SetPingData(req->StringByName("data", ""));
    return err;
  }
  if (sid.empty()) return corekit::NewError("sessionid为空");
  if (id.empty()) return corekit::NewError("期望账号类型为空");
  const std::string reason = req->StringByName("reason", "");
  int64_t block = req->AsInt64("block-secs", -1);
  if (block == -1 && reason.find("[不可用]") != std::string::npos) block = 60;
  ObjectRelease(sid, id, reason, block);
  return {};
}

}  // namespace plgutils
