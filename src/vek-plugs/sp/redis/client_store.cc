#include "vek-plugs/sp/redis/client_store.h"

#include "corekit/capabilities.h"
#include "corekit/factory/factory.h"
#include "corekit/getfrom/getfrom.h"
#include "corekit/immortal.h"
#include "corekit/object_inner_ref.h"
#include "vek-plugs/sp/redis/client_settings.h"
#include "vek-plugs/sp/redis/redis_operator.h"
#include "vek-plugs/sp/redis/redis_sp_client.h"

namespace redis {

corekit::ConnectObjectRefStorage& ClientStorage() {
  static corekit::ConnectObjectRefStorage& storage =
      corekit::Immortal<corekit::ConnectObjectRefStorage>(newRedisClient);
  return storage;
}

std::any newRedisClient(const std::string& connstr) {
  corekit::StrMap m;
  m.URLFormDecode(connstr);
  return corekit::ToAny(std::make_shared<RedisClient>(OptionsOf(m, "addr")));
}

std::pair<std::any, corekit::Error> checkGetRedisClient(const corekit::Args& args) {
  corekit::StrMap m;
  if (args.size() == 1 && args[0].type() == typeid(corekit::StrMap)) {
    m = std::any_cast<const corekit::StrMap&>(args[0]);
  } else if (args.size() == 1 && args[0].type() == typeid(std::string)) {
    m.URLFormDecode(std::any_cast<const std::string&>(args[0]));
  } else {
    return {{}, corekit::NewError("无效的参数")};
  }
  auto ref = ClientStorage().CheckGetRef(m.URLEncode0WithKeys(WithTuningKeys({"addr", "pass", "user", "connrand"})));
  return {corekit::ToAny(ref), {}};
}

std::shared_ptr<RedisClient> ClientOfRef(const std::any& ref) {
  auto* r = dynamic_cast<corekit::ObjectInnerRef*>(corekit::ObjectOf(ref));
  if (r == nullptr) return nullptr;
  auto inner = r->GetObject();
  auto* obj = corekit::ObjectOf(inner);
  if (dynamic_cast<RedisClient*>(obj) == nullptr) return nullptr;
  return std::static_pointer_cast<RedisClient>(std::any_cast<corekit::ObjectPtr>(inner));
}

std::string getRedisFrom1(const std::shared_ptr<RedisClient>& clt, const corekit::StrMap& conf) {
  RedisOperator op(clt);
  auto key = conf.StringByName("key", "");
  auto field = conf.StringByName("field", "");
  std::string out;
  if (!field.empty()) {
    auto [v, err] = op.HStringByName(key, field);
    if (!err) out = std::move(v);
  } else {
    out = op.StringByName(key, "");
  }
  op.Close();
  return out;
}

std::pair<std::string, corekit::Error> getRedisFrom(const corekit::Args& args) {
  auto isText = [](const std::any& v) { return v.type() == typeid(std::string); };
  if (args.size() == 1 && isText(args[0])) {
    corekit::StrMap conf;
    conf.URLFormDecode(std::any_cast<const std::string&>(args[0]));
    auto ref = ClientStorage().CheckGetRef(conf.URLFormEncodeKeylst(WithTuningKeys({"addr", "user", "pass"})));
    auto out = getRedisFrom1(ClientOfRef(corekit::ToAny(ref)), conf);
    ref->ReleaseRef();
    return {out, {}};
  }
  if (args.size() == 2 && isText(args[1])) {
    if (auto clt = ClientOfRef(args[0])) {
      corekit::StrMap conf;
      conf.URLFormDecode(std::any_cast<const std::string&>(args[1]));
      return {getRedisFrom1(clt, conf), {}};
    }
  }
  return {"", corekit::NewError("invalid param")};
}

void RegisterRedis() {
  factory::RegisterCreateFunc("instance.redisclt", checkGetRedisClient);
  factory::RegisterCreateFunc("getfrom.instance.redisclt", checkGetRedisClient);
  getfrom::Register("redisclt", getRedisFrom);
  RegisterSpRedis();
}

}  // namespace redis
