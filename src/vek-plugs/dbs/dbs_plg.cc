#include "vek-plugs/dbs/dbs_plg.h"

#include <algorithm>


#include "corekit/factory/factory.h"
#include "corekit/time_text.h"
#include "hux/MyProj/PrjHttpUtils/html_table.h"
#include "hux/MyProj/PrjHttpUtils/http_funcs.h"
#include "hux/goutils/utils/placeholder_values.h"
#include "hux/plg/plgbase/msg_history.h"
#include "hux/plg/plgbase/status_page.h"
#include "hux/plg/plgnet/plug_status_reply.h"

namespace dbs {
namespace {

std::shared_ptr<DbsUriItem> ItemOf(const std::any& v) {
  const auto* p = std::any_cast<std::shared_ptr<DbsUriItem>>(&v);
  return p ? *p : nullptr;
}

}  // namespace

// --- DbsUriItem ---

DbsUriItem::Target DbsUriItem::Snapshot() const {
  std::lock_guard lock(mu_);
  return {handle, handle_fn, conf, owner_.lock()};
}

void DbsUriItem::ReloadConf(const wrapper::SuperValue& c) {
  auto owner = owner_.lock();
  if (!c || !owner) return;
  if (!route_.Held()) {
    const std::string path = owner->PathOf(uri);
    std::weak_ptr<DbsUriItem> weak = weak_from_this();
    auto h = httpserver::HandlerOf([weak](httpserver::ResponseWriter& w, httpserver::Request& r) {
      if (auto self = weak.lock()) self->serve(w, r);
    });
    bool mounted = route_.Mount(path, httpserver::OpenToOtherSitesWhen(std::move(h), [weak] {
      auto self = weak.lock();
      auto owner = self ? self->owner_.lock() : nullptr;
      auto http = owner ? owner->Http() : nullptr;
      return http && http->Http_allow_cross_access.load();
    }));
    if (!mounted) owner->LogWarnMessage(1, "%s", plgnet::PathTakenText(path));
  }
  const std::string fntype = c.StringByName("type", "");
  if (fntype != handle_fntype) {
    handle_fntype = fntype;
    DbsFunc fn;
    if (!fntype.empty()) {
      std::any v = factory::GetVar("dbs.type." + fntype);
      if (const auto* f = std::any_cast<DbsFunc>(&v)) fn = *f;
    }
    std::lock_guard lock(mu_);
    handle_fn = std::move(fn);
  }
  const std::string htype = c.StringByName("handle", "");
  std::shared_ptr<DbsHandleIntf> h;
  {
    std::lock_guard lock(mu_);
    h = handle;
  }
  if (htype != handle_type) {
    handle_type = htype;
    if (h) h->Close();
    h.reset();
    if (!htype.empty()) {
      auto [obj, err] = factory::CreateInstance("dbs.handle." + htype, {corekit::ObjectPtr(owner), uri});
      if (!err) {
        const auto* p = std::any_cast<corekit::ObjectPtr>(&obj);
        h = p ? std::dynamic_pointer_cast<DbsHandleIntf>(*p) : nullptr;
        if (!h) err = corekit::NewError("不是处理插件");
      }
      if (err) owner->LogWarnMessage(1, "[%s]处理插件创建异常:%s", htype, err.Error());
    }
    std::lock_guard lock(mu_);
    handle = h;
  }
  if (h) h->ReloadConf({c});
  std::lock_guard lock(mu_);
  conf = c.Clone();
}

void DbsUriItem::serve(httpserver::ResponseWriter& w, httpserver::Request& r) {
  auto owner = owner_.lock();
  if (!owner) return;
  auto http = owner->Http();
  PrjHttpUtils::HttpRec rec(&w, &r);
  if (http && http->Http_allow_cross_access) PrjHttpUtils::AllowCrossAccessSet(&w);
  if (r.Method == "OPTIONS") {
    rec.ResponseText("succ");
    return;
  }
  if (rec.DecodeRequestBodyAsJSON() || !rec.Req) rec.Req = wrapper::NewSVObject();
  if (http) http->CheckInitial(rec);
  onHandle(rec);
}

void DbsUriItem::onHandle(PrjHttpUtils::HttpRec& rec) {
  Target t = Snapshot();
  uri_task task;
  task.req = &rec;
  task.owner = t.owner;
  task.sender = shared_from_this();
  if (t.handle) {
    t.handle->Execute({&task});
  } else if (t.fn) {
    t.fn({&task});
  } else {
    rec.ResponseJSONValues("code", -1, "msg", "处理器不存在");
  }
}

void DbsUriItem::CheckUnRegister() { route_.Unmount(); }

void DbsUriItem::Close() {
  CheckUnRegister();
  std::shared_ptr<DbsHandleIntf> h;
  {
    std::lock_guard lock(mu_);
    h = std::move(handle);
    handle.reset();
    handle_fn = nullptr;
    conf = wrapper::SuperValue();
  }
  handle_type.clear();
  handle_fntype.clear();
  // Requests under way keep their own reference to the handler.
  if (h) h->Close();
}

// --- DbsPlg ---

std::shared_ptr<DbsPlg> DbsPlg::self() { return std::dynamic_pointer_cast<DbsPlg>(shared_from_this()); }

plgdb::RequestSources DbsPlg::Sources() const {
  std::lock_guard lock(mu_);
  return sources_;
}

std::string DbsPlg::DefaultDatasource() const {
  std::lock_guard lock(mu_);
  return defaultdatasource;
}

std::string DbsPlg::PathOf(const std::string& uri) const {
  std::string u = uri;
  if (u.empty() || u.front() != '/') u.insert(u.begin(), '/');
  return (innerHttp ? innerHttp->GetApiPrefix() : std::string()) + u;
}

void DbsPlg::logMessage(bool warn, int64_t lvl, const std::string& text) {
  if (lvl < msgShowLvl.load() || !msglst) return;
  plgbase::LogToHistory(*msglst, PlugId, warn, text);
}

std::pair<std::string, corekit::Error> DbsPlg::GetSQL(const std::string& type, const std::string& name) {
  if (!sqlloader) return {"", corekit::NewError("SQL加载器未初始化")};
  return sqlloader->GetSQL(type, name);
}

corekit::Error DbsPlg::ReloadConf(const wrapper::SuperValue& conf) {
  if (!conf || closed_) return {};
  if (!msglst) {
    msglst = utils::NewSyncCycleList();
    msglst->ConfigMaxSize(1024);
  }
  if (!innerHttp) {
    innerHttp = plgnet::NewInnerHttp();
    innerHttp->ownerPlug = shared_from_this();
  }
  if (!sqlloader) sqlloader = std::make_shared<SQLFileloader>();
  sqlloader->ReloadConf(conf.ValueByName("sqlloader-conf"));
  {
    std::lock_guard lock(mu_);
    defaultdatasource = conf.StringByName("default-datasource", "");
    sources_ = plgdb::RequestSources::From(conf);
  }
  maxRows_ = std::max<int64_t>(0, conf.AsInt64("max-rows", 20000));
  maxReply_ = std::max<int64_t>(0, conf.AsInt64("max-reply-bytes", 4 << 20));
  const std::string prefix = innerHttp->GetApiPrefix();
  innerHttp->ReloadConf(conf);
  if (innerHttp->GetApiPrefix() != prefix) UnRegisterUriList();
  ReloadList(conf.ValueByName("list"));
  return {};
}

void DbsPlg::ReloadList(const wrapper::SuperValue& list) {
  if (!list) {
    UnloadUriList();
    return;
  }
  const std::string prefix = innerHttp ? innerHttp->GetApiPrefix() : "";
  auto me = self();
  auto load = [&](std::string uri, const wrapper::SuperValue& c) {
    uri = utils::ReplacePlaceholder(uri, "$$", "$$");
    for (size_t p = uri.find("$api-prefix$"); p != std::string::npos; p = uri.find("$api-prefix$", p + prefix.size())) {
      uri.replace(p, 12, prefix);
    }
    std::any stored = lstUri.LoadOrStoreFunc(uri, [&] { return std::any(std::make_shared<DbsUriItem>(uri, me)); },
                                             nullptr);
    auto item = ItemOf(stored);
    if (!item) return;
    item->ReloadConf(c);
    item->loadflag = 1;
  };
  list.Range([&](std::string_view name, const wrapper::SuperValue& c) {
    load(c.IsObject() && c.Exists("uri") ? c.StringByName("uri", "") : std::string(name), c);
    return true;
  });
  std::vector<std::any> dropped;
  lstUri.Range([&](const std::any& k, const std::any& v) {
    auto item = ItemOf(v);
    if (item && item->loadflag == 1) {
      item->loadflag = 0;
    } else {
      dropped.push_back(k);
    }
    return true;
  });
  for (const std::any& k : dropped) {
    if (auto item = ItemOf(lstUri.RemoveAndGet(k).first)) item->Close();
  }
}

void DbsPlg::UnRegisterUriList() { UnloadUriList(); }

void DbsPlg::UnloadUriList() {
  std::vector<std::shared_ptr<DbsUriItem>> items;
  lstUri.Range([&](const std::any&, const std::any& v) {
    if (auto item = ItemOf(v)) items.push_back(item);
    return true;
  });
  lstUri.Clear();
  for (auto& item : items) item->Close();
}

corekit::Error DbsPlg::Close() {
  if (closed_.exchange(true)) return {};
  UnloadUriList();
  if (innerHttp) innerHttp->Release();
  return PlgBase::Close();
}

plgnet::HttpResult DbsPlg::OnHttpStatus(plgnet::PlgHttpRec& rec) {
  const int64_t type = rec.QryAsInt("type", -1);
  if (type == 99) {
    wrapper::SuperValue st = wrapper::NewSVObject();
    if (innerHttp) innerHttp->FillHttpStatus(st);
    st.SetKeyInt("handle-cnt", lstUri.Count());
    st.SetKeyString("now", corekit::NowString());
    plgnet::ReplyStatusObject(rec, st, true);
  } else if (type == 98) {
    if (msglst && rec.ClaimReply()) rec.ResponseSyncListNEx(*msglst);
  } else if (type == 97) {
    auto list = innerHttp ? innerHttp->Tracelst() : nullptr;
    if (list && rec.ClaimReply()) rec.ResponseSyncListNEx(*list);
  } else if (type == 96) {
    const int64_t lvl = rec.QryAsInt("lvl", -1);
    if (lvl != -1) msgShowLvl = lvl;
    rec.ResponseText(corekit::Sprintf("showmsg lvl >=%d", msgShowLvl.load()));
  } else if (type == 95) {
    if (sqlloader) sqlloader->Reload();
    rec.ResponseJSONValues("code", 0);
  } else if (type == 1) {
    plgnet::ReplyEmptyList(rec);
  } else {
    rec.ResponsePage(plgbase::IndexPage({{"status?type=99", "status"},
                                         {"status?type=98&n=100&searchval=", "msglist"},
                                         {"status?type=97&n=100&searchval=", "httptrace"},
                                         {"status?type=96&lvl=", "msgshowlvl"},
                                         {"status?type=95", "reload"},
                                         {"status?type=1&n=100&searchval=", "lst"}}));
  }
  return {};
}

}  // namespace dbs
