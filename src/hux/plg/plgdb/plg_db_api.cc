// Routes that code driving a "db.base" plugin adds beside its API prefix;
// they stay when the prefix changes and go at release.
#include "hux/plg/plgdb/plg_db_base.h"

namespace plgdb {

// Mounts h at path under a key of the caller's choice. A repeat with the same key and path returns
// before the new handler is used; another path under the same key moves that key's route. The lock
// is held over the mount, so path and route change together.
void PlgDBBase::CheckRegisterApi(const std::string& key, const std::string& path,
                                 std::shared_ptr<httpserver::Handler> h) {
  std::lock_guard lock(api_mu_);
  ApiURI& api = api_uri_map[key];
  if (api.route && api.path == path) return;
  if (!api.route) api.route = std::make_unique<plgnet::OwnedRoute>();
  api.path = path;
  api.route->Mount(path, path.empty() ? nullptr : std::move(h));
}

void PlgDBBase::CheckRegisterApiEx(const std::string& path, std::shared_ptr<httpserver::Handler> h) {
  CheckRegisterApi(path, path, std::move(h));
}

// The key is the uri without the prefix: registering "x/y" under prefix "/a/" and again once the
// prefix is "/b/" moves the one route to "/b/x/y".
void PlgDBBase::CheckRegisterApiURI(const std::string& uri, std::shared_ptr<httpserver::Handler> h) {
  CheckRegisterApi(uri, GetApiPrefix() + uri, std::move(h));
}

void PlgDBBase::CheckRegisterApiURIEx(const std::string& uri, RequestCallback cb) {
  // Weak, since the plugin owns the route and the route owns the handler: a shared pointer here
  // would keep the plugin alive for ever. shared_from_this needs the plugin to be held by a
  // shared_ptr already.
  std::weak_ptr<PlgDBBase> weak = std::static_pointer_cast<PlgDBBase>(shared_from_this());
  CheckRegisterApiURI(uri, httpserver::HandlerOf([weak, cb](httpserver::ResponseWriter& w, httpserver::Request& r) {
                        auto self = weak.lock();
                        if (!self) return;
                        PlgDBRequestPtr rec = self->NewPlgDBRequest(&w, &r);
                        if (self->OnInitialReqFunc) self->OnInitialReqFunc(*rec);
                        if (cb) cb(rec);
                      }));
}

void PlgDBBase::CheckRegisterDBHandler(const std::string& uri, const std::string& resid, const std::string& op,
                                       DBRequestCallback cb) {
  std::weak_ptr<PlgDBBase> weak = std::static_pointer_cast<PlgDBBase>(shared_from_this());
  CheckRegisterApiURI(uri, httpserver::HandlerOf([weak, resid, op, cb](httpserver::ResponseWriter& w,
                                                                       httpserver::Request& r) {
                        auto self = weak.lock();
                        if (!self) return;
                        PlgDBRequestPtr rec = self->NewPlgDBRequest(&w, &r);
                        // The registration fixes the resource, so it is set in the body before the
                        // hook and cb see the record. When cb returns false, InnerDBHandler does
                        // not run.
                        rec->Req.SetKeyString("__resid", resid);
                        if (self->OnBeforeRequestFunc) self->OnBeforeRequestFunc(*rec);
                        if (!cb || cb(rec)) self->InnerDBHandler(op, rec);
                      }));
}

void PlgDBBase::UnRegisterAPI(const std::string& key) {
  std::lock_guard lock(api_mu_);
  auto it = api_uri_map.find(key);
  if (it != api_uri_map.end() && it->second.route) it->second.route->Unmount();
}

}  // namespace plgdb
