// The resource routes of "db.base": the request record, the resource id
// and operation taken from the path, the parameter records, the write
// queue and the one JSON reply.
#include <atomic>
#include <condition_variable>

#include "hux/MyProj/PrjHttpUtils/http_funcs.h"
#include "hux/goutils/db-utils/reply_error.h"
#include "hux/goutils/db-utils/sql_ident.h"
#include "hux/goutils/utils/default_workers.h"
#include "hux/plg/plgdb/plg_db_base.h"

namespace plgdb {
namespace {

constexpr auto kQueueWait = std::chrono::seconds(30);
// Each waiting request holds a thread of the shared handler pool: a busy
// queue may hold no more than these, so the other routes keep theirs.
constexpr int kMaxQueueWaiters = 32;

bool StartsWith(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }

// What a queued operation and the request waiting for it share.
struct QueueState {
  std::mutex mu;
  std::condition_variable cv;
  bool done = false;  // guarded by mu
  OpResult result;    // guarded by mu
  // kQueued until the operation starts or the request gives up: a write
  // answered as timed out never runs afterwards.
  enum Stage { kQueued, kRunning, kAbandoned };
  std::atomic<Stage> stage{kQueued};
};

// Counts the requests waiting on a queue while in scope.
class Waiting {
 public:
  explicit Waiting(std::atomic<int>& n) : n_(n), admitted_(n.fetch_add(1) < kMaxQueueWaiters) {}
  ~Waiting() { n_.fetch_sub(1); }
  Waiting(const Waiting&) = delete;
  Waiting& operator=(const Waiting&) = delete;
  bool Admitted() const { return admitted_; }

 private:
  std::atomic<int>& n_;
  const bool admitted_;
};

template <class P>
void FillParam(P& p, const PlgDBRequestPtr& rec) {
  p.HttpReq = rec.get();
  p.DataSourceid = rec->TakeValue("__datasource");
  p.DBName = rec->TakeValue("__dbname");
  p.ResID = rec->TakeValue("__resid");
  p.Req = rec->Req;
  p.Resp = rec->Resp;
}

// The operations of a resource ("/list", "/get", or none) that only read.
bool ReadOp(std::string_view op) { return op.size() <= 1 || StartsWith(op, "/list") || StartsWith(op, "/get"); }

OpResult NoResID(const std::string& id) { return {kErrRes, corekit::Errorf("请指定资源ID(resid)[%s]", id)}; }

// The operation's result once its access object is closed: a write whose
// transaction then fails to commit is not a success.
template <class P>
OpResult Closed(P& p, OpResult r) {
  corekit::Error err = p.Close();
  if (err && !r.err) return {kErrDB, err};
  return r;
}

}  // namespace

PlgDBRequestPtr PlgDBBase::NewPlgDBRequest(httpserver::ResponseWriter* w, httpserver::Request* r) {
  PlgDBRequestPtr rec = plgdb::NewPlgDBRequest(w, r);
  const Settings s = Snapshot();
  if (s.Http_allow_cross_access) PrjHttpUtils::AllowCrossAccessSet(w);
  if (s.TraceDebug == 1) {
    rec->requestTrace = RequestTraceHead(*rec);
    std::weak_ptr<PlgDBBase> weak = std::static_pointer_cast<PlgDBBase>(shared_from_this());
    PlgDBRequest* self = rec.get();
    rec->AddAfterResponseListener([weak, self](const httpserver::HeaderMap& h, std::string_view body) {
      if (auto plg = weak.lock()) plg->pushWarn(self->requestTrace + RequestTraceTail(*self, h, body));
    });
  }
  return rec;
}

void PlgDBBase::OnHttpDBHandler(httpserver::ResponseWriter& w, httpserver::Request& r) {
  PlgDBRequestPtr rec = NewPlgDBRequest(&w, &r);
  if (r.Method == "OPTIONS") {
    PrjHttpUtils::ResponseAsJSONBuf(&w, R"({"code":0})");
    return;
  }
  std::string_view path = r.URL.Path;
  const std::string prefix = GetApiPrefix();
  if (StartsWith(path, prefix)) path.remove_prefix(prefix.size());
  InnerDBHandlerEx(path, rec);
}

bool PlgDBBase::DBRequestChanges(const httpserver::Request& r) const {
  std::string_view path = r.URL.Path;
  const std::string prefix = GetApiPrefix();
  if (StartsWith(path, prefix)) path.remove_prefix(prefix.size());
  if (!path.empty() && path.front() == '/') path.remove_prefix(1);
  const size_t slash = path.find('/');
  // Without a resource id the request is refused before it does anything.
  return slash != std::string_view::npos && slash != 0 && !ReadOp(path.substr(slash));
}

void PlgDBBase::InnerDBHandlerEx(std::string_view path, const PlgDBRequestPtr& rec) {
  if (!path.empty() && path.front() == '/') path.remove_prefix(1);
  const size_t slash = path.find('/');
  if (slash == std::string_view::npos || slash == 0) {
    replyResult(*rec, {kErrRes, corekit::NewError("请指定资源ID")});
    return;
  }
  rec->Req.SetKeyString("__resid", path.substr(0, slash));
  const std::string ds = rec->Req.Exists("__datasource") ? rec->Req.StringByName("__datasource", "")
                                                         : rec->QryAsString("__datasource", "");
  const std::string def = Snapshot().Default_datasourceid;
  if (ds.empty() && !def.empty()) rec->Req.SetKeyString("__datasource", def);
  if (OnBeforeRequestFunc) OnBeforeRequestFunc(*rec);
  InnerDBHandler(path.substr(slash), rec);
}

void PlgDBBase::InnerDBHandler(std::string_view op, const PlgDBRequestPtr& rec) {
  if (ReadOp(op)) {
    PlgDBQryParam p;
    if (StartsWith(op, "/get")) rec->Req.SetKeyString("__single", "data");
    FillParam(p, rec);
    const std::string single = rec->TakeValue("__single");
    const std::string lower = db_utils::LowerName(single);
    p.SingleName = (lower == "true" || lower == "1" || single == "是") ? "data" : single;
    p.Args = rec->GetArgs(false);
    replyResult(*rec, Closed(p, DBResQryList(p)));
    return;
  }
  // The operation and its parameters are read here, on the request's
  // thread: a queued task never touches the request itself, and keeps the
  // plugin alive until it has run.
  std::shared_ptr<PlgDBBase> self = std::static_pointer_cast<PlgDBBase>(shared_from_this());
  std::function<OpResult()> task;
  auto write = [&](OpResult (PlgDBBase::*fn)(PlgDBUpdateParam&), bool needID) {
    auto p = std::make_shared<PlgDBUpdateParam>();
    FillParam(*p, rec);
    p->Data = rec->GetUpData();
    task = [self, p, fn, needID]() -> OpResult {
      return Closed(*p, needID && p->ResID.empty() ? NoResID(p->ResID) : ((*self).*fn)(*p));
    };
  };
  if (StartsWith(op, "/update")) {
    write(&PlgDBBase::DBResUpdateOne, true);
  } else if (StartsWith(op, "/exupdate")) {
    write(&PlgDBBase::DBResExUpdateOne, true);
  } else if (StartsWith(op, "/batchupdate")) {
    write(&PlgDBBase::DBResBatchUpdate, true);
  } else if (StartsWith(op, "/add")) {
    write(&PlgDBBase::DBResInsertOne, false);
  } else if (StartsWith(op, "/del")) {
    write(&PlgDBBase::DBResDelOne, true);
  } else if (StartsWith(op, "/exec")) {
    auto p = std::make_shared<PlgDBExecParam>();
    FillParam(*p, rec);
    p->Args = rec->GetArgs(true);
    task = [self, p]() -> OpResult { return Closed(*p, p->ResID.empty() ? NoResID(p->ResID) : self->DBResExec(*p)); };
  } else {
    task = [] { return OpResult{}; };
  }
  const std::string key = Snapshot().Dbup_task_key;
  const OpResult r = runQueued(key, rec, std::move(task));
  replyResult(*rec, r);
}

OpResult PlgDBBase::runQueued(const std::string& key, const PlgDBRequestPtr& rec, std::function<OpResult()> op) {
  if (key.empty()) return op();
  const Waiting waiting(queueWaiters_);
  if (!waiting.Admitted()) return {kErrConf, corekit::Errorf("[%s]数据库队列已满", key)};
  auto state = std::make_shared<QueueState>();
  // The task keeps the record and its reply object alive; once the wait
  // has given up, whatever the task puts there is dropped.
  corekit::Error err = utils::DefaultWorkers()->PostTaskFunc(key, [state, rec, op = std::move(op)] {
    QueueState::Stage queued = QueueState::kQueued;
    if (!state->stage.compare_exchange_strong(queued, QueueState::kRunning)) return;
    OpResult r = op();
    std::lock_guard lock(state->mu);
    state->result = r;
    state->done = true;
    state->cv.notify_all();
  });
  // A refused post never runs: waiting for it would only delay the answer.
  if (err) return {kErrConf, err};
  std::unique_lock lock(state->mu);
  if (!state->cv.wait_for(lock, kQueueWait, [&] { return state->done; })) {
    QueueState::Stage queued = QueueState::kQueued;
    if (!state->stage.compare_exchange_strong(queued, QueueState::kAbandoned)) {
      // Started meanwhile: its own answer is the one to give.
      state->cv.wait(lock, [&] { return state->done; });
      return state->result;
    }
    lock.unlock();
    // The task may still fill the record's reply object: the refusal is an
    // object of its own, written through the hooks of every reply.
    wrapper::SuperValue v = wrapper::NewSVObject();
    v.SetKeyValues("code", int64_t(-1), "errcode", kErrConf, "msg",
                   corekit::Sprintf("[%s]数据库队列操作超时", key));
    int32_t free = 0;
    if (rec->RespFlag.compare_exchange_strong(free, 1)) rec->ResponseAJSON(v);
    return {};
  }
  return state->result;
}

void PlgDBBase::replyResult(PlgDBRequest& rec, const OpResult& r) {
  if (rec.RespFlag.load() != 0) return;
  if (!rec.TracesqlBuilder.empty()) rec.Resp.SetKeyString("tracesql", rec.TracesqlBuilder);
  if (r.err) {
    // Counts written before the failure count nothing.
    for (const char* count : {"upcnt", "allcount", "allpage"}) rec.Resp.RemoveKey(count);
    rec.Resp.SetKeyInt("code", -1);
    if (r.code != 0) rec.Resp.SetKeyInt("errcode", r.code);
    rec.Resp.SetKeyString("msg", db_utils::ReplyErrorText(r.err, GetPlugID()));
  } else {
    rec.Resp.SetKeyInt("code", 0);
  }
  rec.ResponseAsJSON();
}

std::pair<wrapper::SuperValue, OpResult> PlgDBBase::findDefinition(PlgDBParam& p) const {
  if (!p.DBResConf) {
    p.DBResConf = GetDBResConf(p.ResID);
    if (p.HttpReq) p.DBResConf = p.HttpReq->DoResConfig(p.DBResConf);
  }
  if (!p.DBResConf) return {{}, {kErrRes, corekit::Errorf("找不到对应的资源[%s]", p.ResID)}};
  return {p.DBResConf, {}};
}

OpResult PlgDBBase::prepareDao(PlgDBParam& p) const {
  // Every operation comes here with the datasource and database of its
  // request: only the plugin's own, its resource's and the listed ones.
  const Settings s = Snapshot();
  const std::string own = p.DBResConf ? p.DBResConf.StringByName("__datasource", "") : "";
  if (auto err = s.Sources.CheckDatasource(p.DataSourceid, {s.Default_datasourceid, own})) return {kErrDB, err};
  auto [dbname, derr] = s.Sources.DBName(p.DBName);
  if (derr) return {kErrDB, derr};
  p.DBName = dbname;
  if (!p.Dao) p.Dao = DoNewDAOHelper(p.DataSourceid, p.DBName, p);
  if (!p.Dao) return {kErrDB, corekit::NewError("no access object")};
  if (auto err = p.Dao->PrepareDBConn()) return {kErrDB, err};
  return {};
}

}  // namespace plgdb
